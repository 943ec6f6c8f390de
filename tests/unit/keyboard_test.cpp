// The keyboard in real headless ImGui frames, from a fresh start: where the
// focus lands, how Tab and the arrows walk the sliders, which keys take hold
// and let go, and how a held key repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "gui/palette.h"
#include "gui/tone_app.h"
#include "headless_imgui.h"
#include "platform/key_gate.h"

namespace audimark {
namespace {

using testing::HeadlessUi;

// Key presses of a fresh window, with no click before them.
struct Keys {
  HeadlessUi ui;
  ToneApp app{make_audio_state(), nullptr};
  Keys() {
    ui.frame(app);
    ui.frame(app);
  }
  void press(ImGuiKey key, bool shift = false) { ui.press(app, key, shift); }
  std::string title() const { return ui.services.titles.empty() ? "" : ui.services.titles.back(); }
};

TEST(Keyboard, FirstTabOrArrowFromAFreshStartLandsOnTheFirstSlider) {
  for (ImGuiKey first : {ImGuiKey_Tab, ImGuiKey_RightArrow, ImGuiKey_DownArrow, ImGuiKey_LeftArrow, ImGuiKey_UpArrow}) {
    SCOPED_TRACE(first);
    Keys k;
    k.press(first);
    EXPECT_TRUE(k.ui.services.titles.empty()) << "landing sets nothing";
    k.press(ImGuiKey_Space);
    k.press(ImGuiKey_UpArrow);
    EXPECT_EQ(k.app.levels_db()[0], 41);
    EXPECT_EQ(k.title(), "Audimark - 25 Hz @ -41 dB");
  }
}

TEST(Keyboard, TabAndArrowsWalkTheSlidersAndEachKeyLetsGo) {
  struct Case {
    std::vector<std::pair<ImGuiKey, bool>> walk;  // keys (with Shift) before taking hold
    std::size_t lands_on;
  };
  const Case cases[] = {
      {{{ImGuiKey_Tab, false}, {ImGuiKey_Tab, false}, {ImGuiKey_Tab, false}}, 2},
      // Shift+Tab wraps past the ear choice (only Both on a mono stream)
      {{{ImGuiKey_Tab, false}, {ImGuiKey_Tab, true}, {ImGuiKey_Tab, true}}, FREQUENCY_COUNT - 1},
      {{{ImGuiKey_RightArrow, false}, {ImGuiKey_RightArrow, false}, {ImGuiKey_RightArrow, false}}, 2},
      {{{ImGuiKey_Tab, false}, {ImGuiKey_RightArrow, false}, {ImGuiKey_Tab, false}}, 2},
  };
  for (const ImGuiKey let_go : {ImGuiKey_Space, ImGuiKey_Enter, ImGuiKey_Escape}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "let go with " << let_go << ", landing on " << c.lands_on);
      Keys k;
      for (const auto& [key, shift] : c.walk) k.press(key, shift);
      k.press(ImGuiKey_Space);
      k.press(ImGuiKey_DownArrow);
      const int hz = TEST_FREQUENCIES_HZ[c.lands_on];
      EXPECT_EQ(k.title(), "Audimark - " + std::to_string(hz) + " Hz @ -39 dB");
      k.press(let_go);
      k.press(ImGuiKey_DownArrow);  // no longer held: moves nothing
      EXPECT_EQ(k.app.levels_db()[c.lands_on], 39);
      EXPECT_EQ(k.ui.services.titles.size(), 1u);
    }
  }
}

TEST(Keyboard, AHeldKeyRepeats) {
  Keys k;
  k.press(ImGuiKey_Tab);
  k.press(ImGuiKey_Space);
  HeadlessUi::Input held;
  held.keys_down = {ImGuiKey_UpArrow};
  for (int frame = 0; frame < 30; ++frame) k.ui.frame(k.app, held);  // one second
  // The press, then a repeat every 50 ms after the first 275 ms: 1 dB each.
  EXPECT_GE(k.app.levels_db()[0], 40 + 14);
  EXPECT_LE(k.app.levels_db()[0], 40 + 16);
  EXPECT_EQ(k.title(), "Audimark - 25 Hz @ -" + std::to_string(k.app.levels_db()[0]) + " dB");
}

// How the real window's feed splits key events into frames, for ImGui
// 1.86, which keeps only whether a key is down: "Up+" a press, "Up-" a
// release, "Up~" a repeat; "|" starts the next frame. A key changes at most
// once a frame, and what would change it again waits with everything after
// it.
std::string frames_of(const std::string& events) {
  KeyGate gate;
  std::vector<std::string> names;  // a key's index is its scancode here
  std::istringstream in(events);
  std::string out;
  for (std::string token; in >> token;) {
    const std::string name = token.substr(0, token.size() - 1);
    const char change = token.back();
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    const int key = static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    auto admits = [&] { return gate.admits(key, change != '-', change == '~', name == "Ctrl"); };
    if (!admits()) {
      gate.new_frame();
      EXPECT_TRUE(admits()) << token << " in a fresh frame";
      out += " |";
    }
    out += (out.empty() ? "" : " ") + token;
  }
  return out;
}

TEST(Keyboard, EachKeyChangesAtMostOnceAFrame) {
  const struct {
    const char* what;
    const char* events;
    const char* frames;
  } cases[] = {
      {"an instant tap", "Up+ Up-", "Up+ | Up-"},
      {"a second tap while the first one's release is handed over", "Up+ Up- Up+ Up-", "Up+ | Up- | Up+ | Up-"},
      {"another key's tap goes with a release", "space+ space- Up+ Up-", "space+ | space- Up+ | Up-"},
      {"an instant Ctrl+C keeps its Ctrl", "Ctrl+ c+ c- Ctrl-", "Ctrl+ c+ | c- Ctrl-"},
      {"and so when Ctrl goes up first", "Ctrl+ c+ Ctrl- c-", "Ctrl+ c+ | Ctrl- c-"},
      {"a modifier let go alone", "Ctrl-", "Ctrl-"},
      {"repeats of a held key", "Up+ Up~ Up~ Up-", "Up+ Up~ Up~ | Up-"},
  };
  for (const auto& c : cases) EXPECT_EQ(frames_of(c.events), c.frames) << c.what;
}

}  // namespace
}  // namespace audimark

namespace audimark {
namespace {

// Walked to the right end by keyboard, in a window too narrow for all
// columns: the focused column is in view whole, its label too.
TEST(Keyboard, TheFocusedColumnIsInViewWithItsLabel) {
  Keys k;
  k.press(ImGuiKey_Tab);  // 25 Hz
  for (std::size_t i = 1; i < FREQUENCY_COUNT; ++i) k.press(ImGuiKey_RightArrow);
  k.ui.frame(k.app);
  const std::string text = k.ui.text();
  EXPECT_NE(text.find("16000\n-40dB"), std::string::npos) << text.substr(text.find("B\n1600"), 1000);
}

// What a listener reads at a glance: the sliders in the chosen ear's chart
// colour, and a level not yet set this run dimmed, so that it does not pass
// for one set to the same figure.
TEST(Keyboard, SlidersTakeTheEarsColourAndUnsetLevelsAreDimmed) {
  HeadlessUi ui({2800, 900});
  AudioHandle stereo = make_audio_state();
  stereo->lock()->channels = 2;
  ToneApp app(std::move(stereo), nullptr);
  for (const Ear ear : {Ear::Left, Ear::Right, Ear::Both}) {
    app.choose_ear(ear);
    ui.frame(app);
    ui.frame(app);
    EXPECT_GE(ui.rects_in({ear_colour(ear)}).size(), FREQUENCY_COUNT) << "every handle, ear " << static_cast<int>(ear);
  }
  const ImU32 bright = ImGui::GetColorU32(ImGuiCol_Text), dim = ImGui::GetColorU32(ImGuiCol_TextDisabled);
  const int bright_before = ui.vertices_of(bright), dim_before = ui.vertices_of(dim);
  app.play_level(16, 39);  // 1000 Hz, heard
  ui.frame(app);
  const int glyphs = 9 * 4;  // "1000" and "-40 dB" without its space, four vertices each
  EXPECT_EQ(dim_before - ui.vertices_of(dim), glyphs) << "the set level's label left the dimmed ones";
  EXPECT_GE(ui.vertices_of(bright) - bright_before, glyphs) << "and is bright";
}

}  // namespace
}  // namespace audimark
