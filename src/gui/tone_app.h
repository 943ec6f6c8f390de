// The application record and the per-frame update that the window shell
// calls on the main thread. Only the main thread touches a ToneApp.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gui/check_run.h"
#include "gui/scale.h"
#include "results/levels.h"
#include "results/levels_table.h"
#include "results/local_time.h"
#include "tone/audio_output.h"
#include "tone/audio_state.h"

namespace audimark {

inline constexpr std::chrono::milliseconds REPAINT_INTERVAL_MS{33};
// The loudest level anything plays by default, in dB below full scale; only
// the louder range, switched on for one run, reaches up to full scale.
inline constexpr std::int32_t DEFAULT_LOUDEST_DB = 20;
// The quietest the Loudest setting goes.
inline constexpr std::int32_t LOUDEST_SETTING_MAX_DB = 60;

inline constexpr const char* APP_TITLE = "Audimark by Brightfern & Quillmoor";

struct ToneApp {
  AudioHandle state;
  // The stream and its following of the default output; none in tests
  // that drive the state directly, which then plays as if a stream ran.
  std::unique_ptr<AudioOutput> output;
  // More than one channel: Left and Right can be chosen. Mono plays Both only.
  bool stereo = false;
  // Whether the output said how many channels it has (SDL's ALSA driver
  // does not: it then gets one).
  bool channels_known = true;
  // The stream's rate: columns above what it carries start nothing.
  std::uint32_t rate_hz = SAMPLE_RATE_HZ;
  Ear ear = Ear::Both;
  // Each ear's own 33 levels and which of them are results; nothing is
  // stored between runs.
  Results results;
  // The window has the keyboard and can be seen (not minimised, not
  // hidden). The shell sets it before every frame; a guided check pauses
  // while it is false.
  bool window_attended = true;
  // The Loudest setting: no guided check plays louder, and, unless the
  // louder range is on, no slider either. Off again at every start.
  std::int32_t loudest_db = DEFAULT_LOUDEST_DB;
  bool louder_range = false;
  // The listener has said yes to full scale once this run: no second asking.
  bool louder_range_confirmed = false;
  // The output's channel count, as the stream has it.
  std::uint16_t channels = 1;
  // When the levels were last copied (ImGui's clock), for the confirmation.
  double copied_at = -1.0;
  // The guided check: a second way to set the same levels.
  CheckRun guided;
  // Changes of output followed so far; the guided check restarts a
  // presentation that one interrupted.
  std::uint64_t output_changes = 0;
  // A tone has sounded this run; until then the window warns about the volume.
  bool tone_played = false;
  // After a guided check the monitor gives its height to the chart, until
  // a slider plays again.
  bool monitor_folded = false;
  // The title says that nothing plays; it goes back to the program's name
  // when sound does.
  bool silent_title_shown = false;
  // An earlier check's levels pasted from the clipboard, shown beside
  // today's until cleared; gone at exit like everything else.
  std::optional<LevelsTable> earlier;
  // How long before the paste its table was copied, where it says.
  std::optional<std::int64_t> earlier_age_minutes;
  // Why the last paste took nothing; empty after one that worked.
  std::string paste_error;
  // A result the listener asked to clear (a level, or with it the whole
  // ear), shown for confirmation until they answer.
  struct ClearAsked {
    Ear ear;
    std::size_t index;  // into TEST_FREQUENCIES_HZ
  };
  std::optional<ClearAsked> clear_asked;
  // Opens the default input for a guided check's room watch; none where
  // the program has no way to (tests that drive the state directly).
  RoomInputs* room_inputs = nullptr;

  // Member order closes the output before the state goes: a burst still
  // sounding fades out first.
  // The output by reference, so that the one-argument form reads its state
  // before anything moves it.
  ToneApp(AudioHandle state_handle, std::unique_ptr<AudioOutput>&& opened_output)
      : state(std::move(state_handle)), output(std::move(opened_output)) {
    take_output_shape();
  }
  explicit ToneApp(std::unique_ptr<AudioOutput> opened_output)
      : ToneApp(opened_output->state(), std::move(opened_output)) {}
  ToneApp(const ToneApp&) = delete;
  ToneApp& operator=(const ToneApp&) = delete;

  // The chosen ear's levels.
  std::array<std::int32_t, FREQUENCY_COUNT>& levels_db() { return results.level_db[static_cast<std::size_t>(ear)]; }

  // The louder range on or off; off, the Loudest setting is no louder than
  // its default.
  void set_louder_range(bool on) {
    louder_range = on;
    if (!on) loudest_db = std::max(loudest_db, DEFAULT_LOUDEST_DB);
    quiet_above_limit();
  }
  // A burst louder than the sliders' limit as it is now fades out.
  void quiet_above_limit() {
    if (!state) return;
    const double limit = std::pow(10.0, slider_limit_db() / -20.0) * 1.000001;
    bool too_loud = false;
    {
      auto s = state->lock();
      too_loud = !s.failed() && !s->finished && s->amplitude > limit;
    }
    if (too_loud) stop_tone(*state);
  }

  // Whether a guided check runs: the sliders and the ears wait for it.
  bool checking() const { return guided.check.has_value(); }

  // The loudest level a slider may reach now.
  std::int32_t slider_limit_db() const { return louder_range ? 0 : loudest_db; }

  // Whether column `index` can sound on this output.
  bool playable(std::size_t index) const { return carries(rate_hz, TEST_FREQUENCIES_HZ.at(index)); }
  // Why no sound goes out, while none does; empty otherwise.
  std::string no_output() const { return output ? output->problem() : std::string(); }

  // The listener moves column `index` to `level_db`: the output is followed
  // first, so that the level lands in the ear that will hear it, then the
  // burst starts there. Only a level whose burst started is a result; one
  // set while nothing can sound is not, and unmarks the column. True when
  // the burst started.
  bool play_level(std::size_t index, std::int32_t level_db) {
    follow_output();
    const bool sounding = playable(index) && (!output || output->playing());
    results.set_by_hand(ear, index, level_db, sounding);
    if (sounding) audimark::start_tone(*state, index, level_db, ear);
    tone_played |= sounding;
    monitor_folded = false;
    return sounding;
  }

  // Follows a change of the default output; the ears and the columns
  // follow its channels and rate. True when anything changed.
  bool follow_output() {
    if (!output || !output->follow()) return false;
    take_output_shape();
    ++output_changes;
    return true;
  }

  // Chooses an ear: its levels show, and a burst playing fades out so that
  // no tone goes on in an ear no longer chosen; none starts. Left and Right
  // need more than one channel. False when nothing changed.
  bool choose_ear(Ear chosen) {
    if (chosen == ear || (!stereo && chosen != Ear::Both)) return false;
    ear = chosen;
    stop_tone(*state);
    return true;
  }

 private:
  // A one-channel output offers Both only; each ear keeps its levels.
  void take_output_shape() {
    if (!state) return;
    {
      auto s = state->lock();
      channels = s->channels;
      stereo = s->channels >= 2;
      rate_hz = s->sample_rate_hz;
    }
    if (!stereo) ear = Ear::Both;
    if (output) channels_known = output->channels_known();
  }
};

// "Audimark - 1000 Hz @ -40 dB", with the ear after it when one is chosen.
std::string burst_title(std::int32_t frequency_hz, std::int32_t level_db, Ear ear);
// The title while a level is set but no sound goes out.
inline constexpr const char* SILENT_TITLE = "Audimark - nothing playing: no sound output";

// What the per-frame update may ask of the window shell.
class FrameServices {
 public:
  virtual ~FrameServices() = default;
  virtual void request_repaint_after(std::chrono::milliseconds delay) = 0;
  // Until input arrives, repaints change nothing outside `region`: the shell
  // may redraw just that.
  virtual void limit_repaints_to(const ScreenRect& region) = 0;
  virtual void set_window_title(const std::string& title) = 0;
  // Whether the key that types `letter` (a to z) went down this frame,
  // repeats not counted: ImGui 1.86 names only a few letters, and only the
  // shell knows its keys' numbers.
  virtual bool letter_pressed(char letter) = 0;
  // The date and time on the listener's own clock.
  virtual LocalTime local_time() = 0;
};

// One pass of the window's loop, before it decides whether to draw: the
// output is followed on every pass, input or not, so that a failure, its
// notice and a changed output show at once. True when input arrived or the
// output changed.
inline bool needs_fresh_frame(ToneApp& app, bool input_arrived) {
  const bool output_changed = app.follow_output();
  return input_arrived || output_changed;
}

// One frame: repaint request, monitor panel along the bottom, central panel
// above it. Runs between ImGui::NewFrame and ImGui::Render.
void update(ToneApp& app, FrameServices& services);

}  // namespace audimark
