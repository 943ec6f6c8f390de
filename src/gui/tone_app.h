// The application record and the per-frame update that the window shell
// calls on the main thread. Only the main thread touches a ToneApp.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "gui/scale.h"
#include "tone/audio_output.h"
#include "tone/audio_state.h"

namespace audimark {

inline constexpr std::int32_t INITIAL_LEVEL_DB = 40;
inline constexpr std::chrono::milliseconds REPAINT_INTERVAL_MS{33};
inline constexpr float MONITOR_PANEL_MIN_HEIGHT = 380.0f;  // points

inline constexpr const char* APP_TITLE = "Audimark by Brightfern & Quillmoor";

struct ToneApp {
  AudioHandle state;
  std::unique_ptr<AudioStream> stream;  // kept only to keep the stream playing
  // A stereo stream: Left and Right can be chosen. Mono plays Both only.
  bool stereo = false;
  Ear ear = Ear::Both;
  // Each ear's own 33 levels; nothing is stored between runs.
  std::array<std::array<std::int32_t, FREQUENCY_COUNT>, EAR_COUNT> ear_levels_db;

  ToneApp(AudioHandle state_handle, std::unique_ptr<AudioStream> started_stream)
      : state(std::move(state_handle)), stream(std::move(started_stream)) {
    for (auto& levels : ear_levels_db) levels.fill(INITIAL_LEVEL_DB);
    if (state) stereo = state->lock()->channels == 2;
  }
  // Our handle goes first, then the stream, whose callback holds the last one.
  ~ToneApp() {
    state.reset();
    stream.reset();
  }
  ToneApp(const ToneApp&) = delete;
  ToneApp& operator=(const ToneApp&) = delete;

  // The chosen ear's levels.
  std::array<std::int32_t, FREQUENCY_COUNT>& levels_db() { return ear_levels_db[static_cast<std::size_t>(ear)]; }

  // Starts the burst for frequency `index` at the chosen ear's level, to that ear.
  void start_tone(std::size_t index) { audimark::start_tone(*state, index, levels_db().at(index), ear); }

  // Chooses an ear: its levels show, and a burst playing fades out so that
  // no tone goes on in an ear no longer chosen; none starts. Left and Right
  // need a stereo stream. False when nothing changed.
  bool choose_ear(Ear chosen) {
    if (chosen == ear || (!stereo && chosen != Ear::Both)) return false;
    ear = chosen;
    stop_tone(*state);
    return true;
  }
};

// "Audimark - 1000 Hz @ -40 dB", with the ear after it when one is chosen.
std::string burst_title(std::int32_t frequency_hz, std::int32_t level_db, Ear ear);

// What the per-frame update may ask of the window shell.
class FrameServices {
 public:
  virtual ~FrameServices() = default;
  virtual void request_repaint_after(std::chrono::milliseconds delay) = 0;
  // Until input arrives, repaints change nothing outside `region`: the shell
  // may redraw just that.
  virtual void limit_repaints_to(const ScreenRect& region) = 0;
  virtual void set_window_title(const std::string& title) = 0;
};

// One frame: repaint request, monitor panel along the bottom, central panel
// above it. Runs between ImGui::NewFrame and ImGui::Render.
void update(ToneApp& app, FrameServices& services);

}  // namespace audimark
