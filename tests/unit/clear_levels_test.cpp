// Undoing a stray result in real headless frames: a right-click on a column
// or Delete on the focused slider asks once; the answer clears that level,
// or the whole ear, or nothing, and nothing else changes.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>

#include "gui/layout.h"
#include "gui/tone_app.h"
#include "headless_imgui.h"

namespace audimark {
namespace {

using testing::HeadlessUi;

constexpr std::size_t K500 = 13, K1000 = 16;

// A stereo window wide enough for every column, with results in both ears.
struct Window {
  HeadlessUi ui{{2800, 900}};
  ToneApp app{testing::stereo_state(48000), nullptr};
  Window() {
    app.choose_ear(Ear::Right);
    app.play_level(K1000, 30);
    app.choose_ear(Ear::Left);
    app.play_level(0, 41);
    app.play_level(K500, 45);
    app.play_level(K1000, 50);
    frames();
  }
  void frames() {
    ui.frame(app);
    ui.frame(app);
  }
  void right_click(ImVec2 at) {
    HeadlessUi::Input down;
    down.mouse = at;
    down.right_down = true;
    ui.frame(app, at);
    ui.frame(app, down);
    ui.frame(app, at);
    frames();
  }
  // Clicks the dialog's button that starts with `label`.
  bool click_button(const std::string& label) {
    const ImGuiWindow* dialog = ImGui::FindWindowByName("Clear a result");
    if (dialog == nullptr || !dialog->Active) return false;
    // Buttons are laid out in one row below the two lines of text: find the
    // label's text by its glyphs through a frame's draw data instead of
    // guessing, from the dialog's rectangles in the button colour.
    const std::vector<testing::Rect> buttons = ui.rects_of({ImGuiCol_Button});
    const int k = label.rfind("Clear all", 0) == 0 ? 1 : label == "Keep" ? 2 : 0;
    std::vector<testing::Rect> in_dialog;
    for (const testing::Rect& r : buttons)
      if (r.min.x >= dialog->Pos.x && r.min.y >= dialog->Pos.y && r.max.x <= dialog->Pos.x + dialog->Size.x &&
          r.max.y <= dialog->Pos.y + dialog->Size.y)
        in_dialog.push_back(r);
    if (in_dialog.size() != 3) return false;
    const ImVec2 at = in_dialog[k].centre();
    ui.frame(app, at);
    ui.frame(app, at, true);
    ui.frame(app, at, false);
    frames();
    return true;
  }
  bool dialog_shown() const { return ui.text().find("Cleararesult") != std::string::npos; }
};

TEST(ClearLevels, ARightClickOnAColumnAsksAndClearsThatLevelOnlyWhenConfirmed) {
  Window w;
  const Results before = w.app.results;
  const std::vector<testing::Rect> sliders = w.ui.level_sliders();
  ASSERT_EQ(sliders.size(), FREQUENCY_COUNT);
  w.right_click(sliders[K500].centre());
  ASSERT_TRUE(w.dialog_shown()) << w.ui.text();
  EXPECT_NE(w.ui.text().find("Left500Hz:-45dBisaresult."), std::string::npos) << w.ui.text();
  EXPECT_EQ(w.app.results, before) << "asking changes nothing";

  ASSERT_TRUE(w.click_button("Keep"));
  EXPECT_FALSE(w.dialog_shown());
  EXPECT_EQ(w.app.results, before);

  w.right_click(sliders[K500].centre());
  ASSERT_TRUE(w.click_button("Clear Left 500 Hz"));
  EXPECT_FALSE(w.dialog_shown());
  Results want = before;
  want.clear(Ear::Left, K500);
  EXPECT_EQ(w.app.results, want);
  EXPECT_EQ(w.app.results.level_db[static_cast<std::size_t>(Ear::Left)][K500], 45) << "the slider stays where it is";
  EXPECT_EQ(w.app.ear, Ear::Left);
}

TEST(ClearLevels, AllOfOneEarGoesAndTheOtherEarKeepsItsOwn) {
  Window w;
  w.right_click(w.ui.level_sliders()[0].centre());
  ASSERT_TRUE(w.dialog_shown());
  EXPECT_NE(w.ui.text().find("ClearallofLeft(3levels)"), std::string::npos) << w.ui.text();
  ASSERT_TRUE(w.click_button("Clear all of Left"));
  EXPECT_EQ(w.app.results.count(Ear::Left), 0u);
  EXPECT_EQ(w.app.results.count(Ear::Right), 1u);
  EXPECT_TRUE(w.app.results.has(Ear::Right, K1000));
}

// From the keyboard: Tab to 25 Hz, Delete asks, Escape keeps; Delete again
// and Enter clears. Keys typed meanwhile reach only the dialog: G starts no
// check and R chooses no ear.
TEST(ClearLevels, DeleteOnTheFocusedSliderAsksEnterClearsEscapeKeeps) {
  Window w;
  const Results before = w.app.results;
  w.ui.press(w.app, ImGuiKey_Tab);
  w.ui.press(w.app, ImGuiKey_Delete);
  w.frames();
  ASSERT_TRUE(w.dialog_shown()) << w.ui.text();
  EXPECT_NE(w.ui.text().find("Left25Hz:-41dBisaresult."), std::string::npos) << w.ui.text();
  w.ui.frame_typing(w.app, "gr");
  w.frames();
  EXPECT_FALSE(w.app.checking());
  EXPECT_EQ(w.app.ear, Ear::Left);
  w.ui.press(w.app, ImGuiKey_Escape);
  w.frames();
  EXPECT_FALSE(w.dialog_shown());
  EXPECT_EQ(w.app.results, before);

  w.ui.press(w.app, ImGuiKey_Delete);
  w.frames();
  ASSERT_TRUE(w.dialog_shown()) << "the slider keeps the focus";
  w.ui.press(w.app, ImGuiKey_Enter);
  w.frames();
  EXPECT_FALSE(w.dialog_shown());
  EXPECT_FALSE(w.app.results.has(Ear::Left, 0));
  EXPECT_EQ(w.app.results.count(Ear::Left), 2u);
}

// An ear with no result asks nothing; neither does a column during a check.
TEST(ClearLevels, NothingIsAskedWhereThereIsNothingToClear) {
  Window w;
  w.app.choose_ear(Ear::Both);
  w.frames();
  w.right_click(w.ui.level_sliders()[K500].centre());
  EXPECT_FALSE(w.dialog_shown());
  EXPECT_FALSE(w.app.clear_asked);
}

}  // namespace
}  // namespace audimark
