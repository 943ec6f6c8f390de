// The audiogram and the copy of the levels: which levels are results, the
// table's exact text, and the marks drawn in a real headless frame.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "gui/audiogram.h"
#include "gui/earlier_view.h"
#include "results/levels_table.h"
#include "gui/palette.h"
#include "gui/reading_view.h"
#include "headless_imgui.h"

namespace audimark {
namespace {

using testing::HeadlessUi;

// Left at 500 Hz and 1 kHz, Right at 250 Hz and back to 40 dB at 4 kHz (set,
// so a result), Both untouched.
void set_a_few(ToneApp& app) {
  app.choose_ear(Ear::Left);
  app.play_level(13, 45);
  app.play_level(16, 52);
  app.choose_ear(Ear::Right);
  app.play_level(10, 38);
  app.play_level(23, 40);
}

TEST(Audiogram, OnlyLevelsTheListenerSetArePointsAndTheTableSaysTheRestIsUnset) {
  ToneApp app(testing::stereo_state(48000), nullptr);
  EXPECT_TRUE(audiogram_points(app).empty()) << "40 dB untouched is no result";
  set_a_few(app);
  const std::vector<AudiogramPoint> want = {
      {Ear::Left, 13, 45}, {Ear::Left, 16, 52}, {Ear::Right, 10, 38}, {Ear::Right, 23, 40}};
  EXPECT_EQ(audiogram_points(app), want);

  // The date and time copied, and the levels as the screen shows them.
  std::string table = std::string("Audimark ") + AUDIMARK_VERSION + "\t48000 Hz\t2 channels\t2027-01-02 03:04\n" +
                      "Frequency (Hz)\tBoth (dB re full scale)\tLeft (dB re full scale)\tRight (dB re full scale)\n";
  for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) {
    const char* left = i == 13 ? "-45" : i == 16 ? "-52" : "-";
    const char* right = i == 10 ? "-38" : i == 23 ? "-40" : "-";
    table += std::to_string(TEST_FREQUENCIES_HZ[i]) + "\t-\t" + left + "\t" + right + "\n";
  }
  EXPECT_EQ(levels_table(app, LocalTime{2027, 1, 2, 3, 4}), table);
}

// Drawn in the frame after the levels change, below the strip: the marks
// in each ear's colour, on top of the legend's; none before.
TEST(Audiogram, TheMarksOfEachEarAreDrawnInItsColourOnlyOnceSet) {
  HeadlessUi ui;
  ToneApp app(testing::stereo_state(48000), nullptr);
  ui.frame(app);
  ui.frame(app);
  const int left_legend = ui.vertices_of(LEFT_EAR_COLOUR), right_legend = ui.vertices_of(RIGHT_EAR_COLOUR);
  EXPECT_GT(left_legend, 0) << "the legend";
  EXPECT_GT(right_legend, 0);
  EXPECT_NE(ui.text().find("Left"), std::string::npos);
  EXPECT_NE(ui.text().find("nothearinglevels(dBHL)"), std::string::npos) << ui.text();
  set_a_few(app);
  app.choose_ear(Ear::Both);  // the sliders' handles take the chosen ear's colour
  ui.frame(app);
  EXPECT_EQ(ui.vertices_of(LEFT_EAR_COLOUR), 3 * left_legend) << "two X's besides the legend's";
  EXPECT_EQ(ui.vertices_of(RIGHT_EAR_COLOUR), 3 * right_legend) << "two O's besides the legend's";
}

// One left-ear result at 8 kHz, set as the guided check sets it; what the
// chart drew in the left ear's colour at full strength: how many vertices,
// and the lowest (the legend's Left mark among them).
std::pair<int, float> left_marks(bool no_response, bool doubtful) {
  HeadlessUi ui;
  ToneApp app(testing::stereo_state(44100), nullptr);
  const auto left = static_cast<std::size_t>(Ear::Left);
  app.results.level_db[left][27] = 20;
  app.results.set[left][27] = true;
  app.results.no_response[left][27] = no_response;
  app.results.doubtful[left][27] = doubtful;
  ui.frame(app);
  ui.frame(app);
  float lowest = 0.0f;
  int count = 0;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l)
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
      if (v.col == LEFT_EAR_COLOUR) lowest = std::max(lowest, v.pos.y), ++count;
  return {count, lowest};
}

// "No response": the mark at the level tried, and an arrow pointing down.
TEST(Audiogram, NoResponseIsTheEarsMarkWithAnArrowBelowIt) {
  const auto [mark, mark_bottom] = left_marks(false, false);
  const auto [arrowed, arrow_bottom] = left_marks(true, false);
  EXPECT_GT(arrowed, mark);
  EXPECT_GT(arrow_bottom, mark_bottom + 5.0f) << "the arrow points down, towards louder";
}

// The bounds of what the chart drew in exactly `colour`, below the legend.
std::optional<testing::Rect> drawn_in(const HeadlessUi& ui, ImU32 colour) {
  const std::vector<testing::Rect> plot = ui.rects_in({CHART_BACKGROUND});
  if (plot.size() != 1) return std::nullopt;
  std::optional<testing::Rect> box;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l)
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      if (v.col != colour || v.pos.y < plot[0].min.y) continue;
      if (!box) box = testing::Rect{v.pos, v.pos};
      box->min = ImVec2(std::min(box->min.x, v.pos.x), std::min(box->min.y, v.pos.y));
      box->max = ImVec2(std::max(box->max.x, v.pos.x), std::max(box->max.y, v.pos.y));
    }
  return box;
}

void set_result(ToneApp& app, Ear ear, std::size_t index, std::int32_t level, bool no_response = false) {
  app.results.record(ear, index, level, no_response, false);
}

// No response at the loudest level stays inside the plot with its arrow and
// is joined to no other mark; an earlier table's "NR" shows faded too;
// marks of two ears at one place stand side by side; the levels' labels
// read as the sliders' do.
TEST(Audiogram, ChartConventions) {
  const ImU32 left_line = with_alpha(LEFT_EAR_COLOUR, 128);
  {
    HeadlessUi ui;
    ToneApp app(testing::stereo_state(44100), nullptr);
    set_result(app, Ear::Left, 26, 30);
    set_result(app, Ear::Left, 27, 0, true);
    set_result(app, Ear::Left, 28, 30);
    ui.frame(app);
    ui.frame(app);
    const testing::Rect plot = ui.rects_in({CHART_BACKGROUND}).at(0);
    const std::optional<testing::Rect> left = drawn_in(ui, LEFT_EAR_COLOUR);
    ASSERT_TRUE(left);
    EXPECT_LE(left->max.y, plot.max.y) << "the arrow inside the plot";
    EXPECT_EQ(ui.vertices_of(left_line), 0) << "no line to or past no response";
    set_result(app, Ear::Left, 27, 35);
    ui.frame(app);
    EXPECT_GT(ui.vertices_of(left_line), 0) << "levels heard are joined";
    const std::string text = ui.text();
    for (const char* label : {"-0dB", "-60dB", "-120dB"}) EXPECT_NE(text.find(label), std::string::npos) << label;
  }
  {
    HeadlessUi ui;
    ToneApp app(testing::stereo_state(44100), nullptr);
    LevelsTable earlier;
    earlier.no_response[static_cast<std::size_t>(Ear::Left)][27] = true;
    app.earlier = earlier;
    ui.frame(app);
    ui.frame(app);
    EXPECT_GT(ui.vertices_of(with_alpha(LEFT_EAR_COLOUR, 100)), 0) << "the earlier NR, faded";
  }
  {
    HeadlessUi ui;
    ToneApp app(testing::stereo_state(44100), nullptr);
    set_result(app, Ear::Both, 16, 40);
    set_result(app, Ear::Left, 16, 40);
    set_result(app, Ear::Right, 16, 41);
    ui.frame(app);
    ui.frame(app);
    const auto both = drawn_in(ui, BOTH_EARS_COLOUR), left = drawn_in(ui, LEFT_EAR_COLOUR),
               right = drawn_in(ui, RIGHT_EAR_COLOUR);
    ASSERT_TRUE(both && left && right);
    EXPECT_GT(left->centre().x, both->centre().x + 3.0f) << "Left beside Both, to the right";
    EXPECT_LT(right->centre().x, both->centre().x - 3.0f) << "Right beside Both, to the left";
  }
}

// A doubtful result is faded on the chart, "?" in the table, and read back
// so by "Paste earlier"; a level set by hand afterwards is sure again.
TEST(Audiogram, ADoubtfulResultIsFadedOnTheChartAndMarkedInTheTableThatPasteEarlierReads) {
  // The legend's mark stays at full strength.
  EXPECT_LT(left_marks(false, true).first, left_marks(false, false).first);
  EXPECT_LT(left_marks(true, true).first, left_marks(true, false).first);

  ToneApp app(testing::stereo_state(44100), nullptr);
  const auto left = static_cast<std::size_t>(Ear::Left), right = static_cast<std::size_t>(Ear::Right);
  for (const auto& [e, i, level, no_response] : {std::tuple{left, 27u, 20, true}, std::tuple{right, 16u, 55, false}}) {
    app.results.level_db[e][i] = level;
    app.results.set[e][i] = true;
    app.results.no_response[e][i] = no_response;
    app.results.doubtful[e][i] = true;
  }
  const LocalTime now{2027, 1, 2, 3, 4};
  const std::string table = levels_table(app, now);
  EXPECT_NE(table.find("\n1000\t-\t-\t-55?\n"), std::string::npos) << table;
  EXPECT_NE(table.find("\n8000\t-\tNR -20?\t-\n"), std::string::npos) << table;
  const TableRead parsed = read_table(table);
  ASSERT_TRUE(parsed.table) << parsed.error;
  EXPECT_EQ(parsed.table->level_db[right][16], 55);
  EXPECT_TRUE(parsed.table->doubtful[right][16]);
  EXPECT_TRUE(parsed.table->no_response[left][27]);
  EXPECT_EQ(parsed.table->level_db[left][27], 20) << "the loudest level tried";
  EXPECT_TRUE(parsed.table->doubtful[left][27]);
  EXPECT_FALSE(parsed.table->doubtful[right][15]);
  EXPECT_FALSE(read_table(table.substr(0, table.find("-55?")) + "?" + table.substr(table.find("-55?") + 4)).table)
      << "a mark with no level";

  app.choose_ear(Ear::Right);
  app.play_level(16, 50);
  EXPECT_NE(levels_table(app, now).find("\n1000\t-\t-\t-50\n"), std::string::npos);
}

}  // namespace
}  // namespace audimark

namespace audimark {
namespace {

// The reading under the chart, in the window: Left 40 and Right 60 dB at
// 2000 and 4000 Hz and equal elsewhere say that the ears differ there, in
// amber; all equal, that they agree, in the text's own colour.
TEST(Audiogram, TheReadingUnderTheChartSaysWhereTheEarsDifferAndThatTheyAgreeOtherwise) {
  HeadlessUi ui;
  ToneApp app(testing::stereo_state(48000), nullptr);
  constexpr std::size_t K1000 = 16, K2000 = 19, K4000 = 23;
  const ImU32 amber = ImGui::ColorConvertFloat4ToU32(WORSE_COLOUR);
  for (const Ear ear : {Ear::Left, Ear::Right}) {
    app.choose_ear(ear);
    for (const std::size_t i : {K1000, K2000, K4000}) app.play_level(i, ear == Ear::Right && i != K1000 ? 60 : 40);
  }
  // The text drawn, its wrapped lines joined.
  auto said = [&] {
    std::string text = ui.text();
    std::erase(text, '\n');
    return text;
  };
  ui.frame(app);
  ui.frame(app);
  EXPECT_NE(said().find("Yourearsdifferby15dBormoreat2000and4000Hz:theleftearneedsthelouder"
                        "tonethere.Adifferenceof15dBormoreat2ormorefrequenciesisworthshowingtoadoctor."),
            std::string::npos)
      << ui.text();
  EXPECT_GT(ui.vertices_of(amber), 0);
  const std::optional<testing::Rect> line = ui.bounds_of(amber);
  ASSERT_TRUE(line);
  const std::vector<testing::Rect> sliders = ui.level_sliders();
  ASSERT_FALSE(sliders.empty());
  EXPECT_GT(line->min.y, sliders[0].max.y + 100.0f) << "under the chart";
  EXPECT_LE(line->max.y, 900.0f);

  app.play_level(K2000, 40);
  app.play_level(K4000, 40);
  ui.frame(app);
  ui.frame(app);
  EXPECT_NE(said().find("Yourearsagreewithin15dBatall3frequenciescheckedinboth.Theselevelsare"), std::string::npos)
      << ui.text();
  EXPECT_EQ(said().find("normal"), std::string::npos);
  EXPECT_EQ(ui.vertices_of(amber), 0);
}

}  // namespace
}  // namespace audimark
