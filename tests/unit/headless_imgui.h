// Real ImGui frames with no window and no GL, driven by synthetic input,
// read back through the draw data.
#pragma once

#include <imgui.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/tone_app.h"

namespace audimark::testing {

// A tone state as a stereo output at `rate_hz` leaves it.
inline AudioHandle stereo_state(std::uint32_t rate_hz) {
  AudioHandle state = make_audio_state();
  auto s = state->lock();
  s->channels = 2;
  s->set_sample_rate(rate_hz);
  return state;
}

// A letter's key as ImGui's SDL backend indexes it on a US layout: by USB
// usage, as SDL's scancodes (a is 4).
inline constexpr int letter_key(char letter) { return 4 + (letter - 'a'); }
inline constexpr int KEY_U = letter_key('u');

class RecordingServices final : public FrameServices {
 public:
  void request_repaint_after(std::chrono::milliseconds delay) override { repaints.push_back(delay); }
  void limit_repaints_to(const ScreenRect& region) override { limits.push_back(region); }
  void set_window_title(const std::string& title) override { titles.push_back(title); }
  bool letter_pressed(char letter) override { return ImGui::IsKeyPressed(letter_key(letter), false); }
  LocalTime local_time() override { return now; }
  std::vector<std::chrono::milliseconds> repaints;
  std::vector<ScreenRect> limits;
  std::vector<std::string> titles;
  // The clock the window reads.
  LocalTime now{2026, 12, 16, 9, 15};
};

struct Rect {
  ImVec2 min, max;
  ImVec2 centre() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
};

// One ImGui context for the life of the object, set up as the program does.
class HeadlessUi {
 public:
  explicit HeadlessUi(ImVec2 display = {980, 900}, float scale = 1.0f);
  ~HeadlessUi();
  HeadlessUi(const HeadlessUi&) = delete;
  HeadlessUi& operator=(const HeadlessUi&) = delete;

  struct Input {
    ImVec2 mouse{-FLT_MAX, -FLT_MAX};
    bool left_down = false;
    float wheel = 0.0f;
    std::vector<ImGuiKey> keys_down;  // held during this frame; a press is down, then up
    bool shift = false;
    bool ctrl = false;
    bool right_down = false;
  };

  // One whole frame of the program's update.
  void frame(ToneApp& app, const Input& input);
  void frame(ToneApp& app) { frame(app, Input()); }
  void frame(ToneApp& app, ImVec2 mouse, bool left_down = false, float wheel = 0.0f) {
    frame(app, Input{mouse, left_down, wheel, {}});
  }
  // A key pressed in one frame and released in the next.
  void press(ToneApp& app, ImGuiKey key, bool shift = false, bool ctrl = false);
  // Ctrl and a key ImGui has no name for, by the backend's own index,
  // pressed in one frame and released in the next.
  void press_with_ctrl(ToneApp& app, int raw_key);
  // One frame in which `text` is typed.
  void frame_typing(ToneApp& app, const std::string& text);
  void set_display(ImVec2 size) { ImGui::GetIO().DisplaySize = size; }

  // Filled, unrounded rectangles drawn in one of `colours`, in draw order.
  std::vector<Rect> rects_of(std::initializer_list<ImGuiCol> colours) const;
  std::vector<Rect> rects_in(const std::vector<ImU32>& colours) const;
  std::vector<Rect> rects_where(const std::function<bool(ImU32)>& colour_wanted) const;
  // Vertices drawn in exactly this colour.
  int vertices_of(ImU32 colour) const;
  // The box around them, if any (a text's, when only it has the colour).
  std::optional<Rect> bounds_of(ImU32 colour) const;
  // The level sliders' frames, left to right (33 when all are drawn).
  std::vector<Rect> level_sliders() const;
  // The text the last frame drew, read back from the glyph quads: one line
  // per line of glyphs, without spaces.
  std::string text() const;

  RecordingServices services;

 private:
  ImGuiContext* context_;
  int raw_key_ = -1;
  bool ctrl_ = false;
};

}  // namespace audimark::testing
