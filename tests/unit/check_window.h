// A headless window running the guided check, for the panel's tests: real
// ImGui frames of 100 ms, and the tones the check asks the state to play.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "fake_audio_host.h"
#include "gui/check_panel.h"
#include "headless_imgui.h"

namespace audimark::testing {

constexpr float FRAME_SECONDS = 0.1f;

// Everything a frame drew, byte for byte: what the screen would show.
inline std::string drawn() {
  std::string bytes;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    bytes.append(reinterpret_cast<const char*>(list->VtxBuffer.Data), list->VtxBuffer.size_in_bytes());
    bytes.append(reinterpret_cast<const char*>(list->IdxBuffer.Data), list->IdxBuffer.size_in_bytes());
    for (const ImDrawCmd& cmd : list->CmdBuffer) bytes.append(reinterpret_cast<const char*>(&cmd.ClipRect), sizeof cmd.ClipRect);
  }
  return bytes;
}

// A tone the state was just told to play.
struct Played {
  std::int32_t frequency_hz;
  std::int32_t level_db;
  Ear ear;
  ToneShape shape;
};

struct Window {
  HeadlessUi ui;
  ToneApp app;
  explicit Window(std::uint16_t channels) : app(make_state(channels), nullptr) { settle(); }
  explicit Window(std::unique_ptr<AudioOutput> output) : app(std::move(output)) { settle(); }
  void settle() {
    app.guided.random.seed(7);  // the same gaps and silent trials every run
    ImGui::GetIO().DeltaTime = FRAME_SECONDS;
    ui.frame(app);
    ui.frame(app);
  }
  static AudioHandle make_state(std::uint16_t channels) {
    AudioHandle shared = make_audio_state();
    shared->lock()->channels = channels;
    return shared;
  }
  std::string title() const { return ui.services.titles.empty() ? "" : ui.services.titles.back(); }

  // A tone started since the last look: one of the shape's full length that
  // nothing has played yet. Playing its first sample marks it seen.
  std::optional<Played> new_tone() {
    auto s = app.state->lock();
    if (s->finished || s->shape == ToneShape::Burst || s->samples_left != shape_samples(s->shape, s->sample_rate_hz))
      return std::nullopt;
    s->next_sample();
    return Played{s->frequency_hz, static_cast<std::int32_t>(std::lround(-20.0 * std::log10(s->amplitude))), s->ear,
                  s->shape};
  }
  // Frames until a tone starts (at most `seconds`).
  std::optional<Played> run_to_tone(double seconds = 30.0) {
    for (double t = 0; t < seconds; t += FRAME_SECONDS) {
      ui.frame(app);
      if (auto tone = new_tone()) return tone;
    }
    return std::nullopt;
  }
  void press(ImGuiKey key) { ui.press(app, key); }
  // Runs the check to its end, pressing Space 400 ms after each tone that
  // `hears`; the tones it played, at most `most`.
  template <class Hears>
  std::vector<Played> answer_all(Hears hears, std::size_t most = 400) {
    std::vector<Played> tones;
    while (app.checking() && tones.size() < most) {
      const std::optional<Played> tone = run_to_tone();
      if (!tone) break;
      tones.push_back(*tone);
      if (!hears(*tone)) continue;
      for (int k = 0; k < 4; ++k) ui.frame(app);
      press(ImGuiKey_Space);
    }
    for (int k = 0; k < 60 && app.checking(); ++k) ui.frame(app);  // the last answer window closes
    return tones;
  }
};

inline bool shows(const Window& w, const std::string& text) { return w.ui.text().find(text) != std::string::npos; }

inline Ear other(Ear e) { return e == Ear::Left ? Ear::Right : Ear::Left; }

// Answers the headphone check: first the wrong side, then right twice.
inline void pass_headphone_check(Window& w) {
  std::optional<Played> tone = w.run_to_tone();
  ASSERT_TRUE(tone);
  EXPECT_EQ(tone->frequency_hz, 1000);
  w.press(other(tone->ear) == Ear::Left ? ImGuiKey_LeftArrow : ImGuiKey_RightArrow);
  EXPECT_NE(w.ui.text().find("Heardontheotherside:theheadphonesmaybeonthewrongwayround"), std::string::npos);
  for (int right = 0; right < 2; ++right) {
    tone = w.run_to_tone();
    ASSERT_TRUE(tone);
    w.press(tone->ear == Ear::Left ? ImGuiKey_LeftArrow : ImGuiKey_RightArrow);
  }
  EXPECT_EQ(w.app.guided.check->stage, CheckStage::Waiting);
}

}  // namespace audimark::testing
