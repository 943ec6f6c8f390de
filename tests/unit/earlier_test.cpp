// An earlier check pasted back, in real headless frames: the faded marks,
// the legend, the lines below the chart with the table's age, and a bad
// paste that changes nothing but its line. The reader and the comparison
// themselves are tested with no window (levels_table_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "text_lines.h"
#include "gui/audiogram.h"
#include "gui/earlier_view.h"
#include "gui/layout.h"
#include "gui/palette.h"
#include "gui/reading_view.h"
#include "headless_imgui.h"

namespace audimark {
namespace {

using testing::HeadlessUi;

constexpr std::size_t K250 = 10, K500 = 13, K1000 = 16, K4000 = 23;

void set(ToneApp& app, Ear ear, std::size_t index, std::int32_t db) {
  app.choose_ear(ear);
  app.play_level(index, db);
}

// Levels in every ear, one of them no response, most columns unset.
void set_a_few(ToneApp& app) {
  set(app, Ear::Left, K500, 45);
  set(app, Ear::Left, K4000, 30);
  set(app, Ear::Right, K250, 38);
  set(app, Ear::Right, K1000, 0);
  set(app, Ear::Both, 0, 120);
  set(app, Ear::Right, 32, 20);
  app.results.no_response[static_cast<std::size_t>(Ear::Right)][32] = true;
}

using testing::lines_of;

// The table with line `number` (from 1) replaced.
std::string with_line(const std::string& table, std::size_t number, const char* replacement) {
  std::vector<std::string> lines = lines_of(table);
  lines.at(number - 1) = replacement;
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The app in a window, with levels set and copied, for the frames below.
struct Window {
  HeadlessUi ui;
  ToneApp app{testing::stereo_state(48000), nullptr};
  void frames() {
    ui.frame(app);
    ui.frame(app);
  }
  void paste(const std::string& clipboard) {
    ImGui::SetClipboardText(clipboard.c_str());
    ui.press(app, ImGuiKey_V, /*shift=*/false, /*ctrl=*/true);
    ui.frame(app);
  }
};

ImU32 faded(ImU32 colour, unsigned alpha) { return (colour & ~IM_COL32_A_MASK) | (alpha << IM_COL32_A_SHIFT); }

// Ctrl+V with today's 4 kHz left level 15 dB louder than the copy: the
// copy's marks faded, "earlier" in the legend, and the one line that names
// the change; "Clear earlier" takes it all away again.
TEST(EarlierView, APastedCopyShowsFadedWithEarlierInTheLegendAndTheLineThatNamesTheChange) {
  Window w;
  set_a_few(w.app);
  const std::string copy = levels_table(w.app, w.ui.services.now);
  w.frames();
  const std::string before = w.ui.text();
  EXPECT_EQ(before.find("earlier\n"), std::string::npos);
  EXPECT_NE(before.find("\"Pasteearlier\"(Ctrl+V)"), std::string::npos) << before;
  EXPECT_EQ(w.ui.vertices_of(faded(LEFT_EAR_COLOUR, 100)), 0);

  w.paste(copy);
  ASSERT_TRUE(w.app.earlier);
  EXPECT_EQ(w.app.paste_error, "");
  const std::string same = w.ui.text();
  EXPECT_NE(same.find("Nolevelinanyearisworseorbetterthanearlierby10dBormore"), std::string::npos) << same;
  EXPECT_NE(same.find("Faded,earlier:justnow(Audimark"), std::string::npos) << same;
  EXPECT_NE(same.find("sameheadphonesatthesamesystemvolume"), std::string::npos) << same;
  const int faded_left = w.ui.vertices_of(faded(LEFT_EAR_COLOUR, 100));
  EXPECT_GT(faded_left, 0) << "the copy's two X's, under today's";

  set(w.app, Ear::Left, K4000, 15);
  w.frames();
  const std::string text = w.ui.text();
  EXPECT_NE(text.find("Left4000Hz:15dBworsethanearlier"), std::string::npos) << text;
  EXPECT_EQ(text.find("dBworse"), text.rfind("dBworse")) << "no other difference\n" << text;
  EXPECT_GT(w.ui.vertices_of(ImGui::ColorConvertFloat4ToU32(WORSE_COLOUR)), 0) << "in amber";
  EXPECT_EQ(w.ui.vertices_of(faded(LEFT_EAR_COLOUR, 100)), faded_left) << "the copy's marks stay where they were";

  // Clear earlier: the second button of the heading row, enabled now.
  const std::vector<testing::Rect> buttons = w.ui.rects_of({ImGuiCol_Button});
  ASSERT_GE(buttons.size(), 2u);
  w.ui.frame(w.app, buttons[1].centre());
  w.ui.frame(w.app, buttons[1].centre(), true);
  w.ui.frame(w.app, buttons[1].centre(), false);
  w.ui.frame(w.app);
  EXPECT_FALSE(w.app.earlier);
  EXPECT_EQ(w.ui.vertices_of(faded(LEFT_EAR_COLOUR, 100)), 0);
  EXPECT_EQ(w.ui.text().find("dBworse"), std::string::npos);
}

// Every level in both ears 20 dB off: 66 lines under the reading, which
// scroll; the chart keeps its room.
TEST(EarlierView, ManyDifferencesScrollBelowTheChartInsteadOfPushingItOut) {
  Window w;
  for (const Ear ear : {Ear::Left, Ear::Right})
    for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) set(w.app, ear, i, 60);
  w.paste(levels_table(w.app, w.ui.services.now));
  w.frames();
  const int marks_alone = w.ui.vertices_of(LEFT_EAR_COLOUR);
  ASSERT_GT(marks_alone, 0);
  for (const Ear ear : {Ear::Left, Ear::Right})
    for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) set(w.app, ear, i, 40);
  w.frames();
  const std::string text = w.ui.text();
  // The reading sums them up first; the lines for each frequency follow.
  EXPECT_NE(text.find("Leftear:worsethanearlierby10dBormoreat25,31,40"), std::string::npos) << text;
  EXPECT_EQ(w.ui.vertices_of(LEFT_EAR_COLOUR), marks_alone) << "today's 33 X's and the legend's, still drawn";
  EXPECT_NE(text.find("earlier"), std::string::npos);
}

// A bad clipboard over a copy already shown: its message in the line kept
// for it, and every other vertex of the frame exactly as it was.
TEST(EarlierView, ABadPasteShowsItsMessageAndChangesNothingElse) {
  Window w;
  set_a_few(w.app);
  w.paste(levels_table(w.app, w.ui.services.now));
  set(w.app, Ear::Left, K4000, 15);
  w.frames();
  const LevelsTable shown = *w.app.earlier;
  auto vertices = [] {
    std::vector<ImDrawVert> all;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l)
      for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) all.push_back(v);
    return all;
  };
  const std::vector<ImDrawVert> before = vertices();

  w.paste(with_line(levels_table(w.app, w.ui.services.now), 7, "63\t-\t130\t-"));
  EXPECT_EQ(w.app.paste_error, "Not an Audimark table: line 7: level 130 is outside 0-120");
  ASSERT_TRUE(w.app.earlier);
  EXPECT_EQ(*w.app.earlier, shown);
  EXPECT_NE(w.ui.text().find("NotanAudimarktable:line7:level130isoutside0-120"), std::string::npos) << w.ui.text();
  EXPECT_NE(w.ui.text().find("Left4000Hz:15dBworsethanearlier"), std::string::npos);
  EXPECT_NE(w.ui.text().find("Faded,earlier:justnow"), std::string::npos) << "beside the message, not instead of it";
  // Every vertex outside the message's line drawn exactly as before. Its
  // glyphs' tops are the line's highest; the line above ends lower down.
  const std::vector<ImDrawVert> after = vertices();
  const ImU32 notice = ImGui::ColorConvertFloat4ToU32(NOTICE_COLOUR);
  float message_y = 1e9f;
  for (const ImDrawVert& v : after)
    if (v.col == notice) message_y = std::min(message_y, v.pos.y);
  ASSERT_LT(message_y, 1e9f) << "the message in the notice colour";
  auto outside = [&](const std::vector<ImDrawVert>& all) {
    std::vector<std::tuple<float, float, float, float, ImU32>> kept;
    for (const ImDrawVert& v : all)
      if (v.pos.y < message_y - 2.0f || v.pos.y > message_y + 2.0f * pt(12.0f)) kept.emplace_back(v.pos.x, v.pos.y, v.uv.x, v.uv.y, v.col);
    return kept;
  };
  EXPECT_EQ(outside(after), outside(before));
}

// A table copied 12 days before the paste says so, and the reading counts
// from then; one without a date says that.
TEST(EarlierView, ThePastedTablesAgeShowsBesideTheFadedMarks) {
  Window w;
  set_a_few(w.app);
  w.paste(levels_table(w.app, LocalTime{2026, 12, 4, 9, 0}));
  w.frames();
  EXPECT_EQ(w.app.earlier_age_minutes, 12 * 24 * 60 + 15);
  EXPECT_NE(w.ui.text().find("Faded,earlier:12daysago(Audimark"), std::string::npos) << w.ui.text();
  EXPECT_NE(w.ui.text().find("Nolevelinanyearisworseorbetterthan12daysago"), std::string::npos) << w.ui.text();

  std::string undated = levels_table(w.app, w.ui.services.now);
  undated.erase(undated.find("\t2026-12-16 09:15"), 17);
  w.paste(undated);
  w.frames();
  EXPECT_EQ(w.app.paste_error, "");
  EXPECT_FALSE(w.app.earlier_age_minutes);
  EXPECT_NE(w.ui.text().find("Faded,earlier:undated(Audimark"), std::string::npos) << w.ui.text();
}

}  // namespace
}  // namespace audimark
