// An earlier check pasted back: the parser on every valid form and every
// kind of bad clipboard, with the exact message; the differences; and the
// paste in real headless frames (the faded marks, the legend, the lines
// below the chart, and a bad paste that changes nothing but its line).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "gui/audiogram.h"
#include "gui/earlier_table.h"
#include "gui/earlier_view.h"
#include "gui/layout.h"
#include "gui/palette.h"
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
  app.ear_no_response[static_cast<std::size_t>(Ear::Right)][32] = true;
}

// What parse_earlier should give for `app`'s levels.
EarlierLevels expected_levels(const ToneApp& app) {
  EarlierLevels want;
  want.version = AUDIMARK_VERSION;
  want.rate_hz = app.rate_hz;
  want.channels = app.channels;
  for (std::size_t e = 0; e < EAR_COUNT; ++e)
    for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) {
      if (!app.ear_levels_set[e][i]) continue;
      if (app.ear_no_response[e][i]) want.no_response[e][i] = true;
      else want.level_db[e][i] = app.ear_levels_db[e][i];
    }
  return want;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// The table with line `number` (from 1) replaced, or removed when
// `replacement` is nullptr.
std::string with_line(const std::string& table, std::size_t number, const char* replacement) {
  std::vector<std::string> lines = lines_of(table);
  if (replacement) lines.at(number - 1) = replacement;
  else lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(number - 1));
  return joined(lines, "\n");
}

// Every row padded with tabs to the widest, as a spreadsheet copies a block
// of cells, with the line ends given and an empty row after it.
std::string as_spreadsheet_copies(const std::string& table, const std::string& end) {
  std::vector<std::string> lines = lines_of(table);
  lines.front() += '\t';
  lines.push_back("\t\t\t");
  return joined(lines, end);
}

TEST(EarlierTable, ReadsBackExactlyWhatCopyLevelsWroteInEveryFormItTravelsIn) {
  ToneApp app(testing::stereo_state(48000), nullptr);
  set_a_few(app);
  const std::string table = levels_table(app);
  const EarlierLevels want = expected_levels(app);
  const std::string no_final_end = table.substr(0, table.size() - 1);
  std::string old_header = table;
  old_header.replace(old_header.find("Frequency"), LEVELS_HEADER.size(), LEVELS_HEADER_0_4);
  struct Case {
    const char* form;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"as written", table},
      {"CRLF", joined(lines_of(table), "\r\n")},
      {"no final line end", no_final_end},
      {"spreadsheet, LF", as_spreadsheet_copies(table, "\n")},
      {"spreadsheet, CRLF", as_spreadsheet_copies(table, "\r\n")},
      {"0.4.0's header", old_header},
  };
  for (const Case& c : cases) {
    const EarlierParse got = parse_earlier(c.text);
    EXPECT_EQ(got.error, "") << c.form;
    ASSERT_TRUE(got.levels) << c.form;
    EXPECT_EQ(*got.levels, want) << c.form;
  }
  EXPECT_TRUE(want.no_response[static_cast<std::size_t>(Ear::Right)][32]) << "the NR cell";
  EXPECT_EQ(want.channels, 2u);
  EXPECT_EQ(want.rate_hz, 48000u);
}

// Each kind of bad clipboard, with the message it gets. Lines count from 1:
// the program's line, the header, then 25 Hz on line 3 and 63 Hz on line 7.
TEST(EarlierTable, EachBadClipboardGetsAOneLineMessageNamingWhatAndWhere) {
  ToneApp app(testing::stereo_state(48000), nullptr);
  set_a_few(app);
  const std::string table = levels_table(app);
  auto row7 = [&](const char* line) { return with_line(table, 7, line); };
  std::string nul = table;
  nul.insert(table.find("\n63\t") + 3, 1, '\0');
  std::string padded = table;
  padded.resize(CLIPBOARD_LIMIT_BYTES, '\n');
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"empty", "", "Not an Audimark table: no text on the clipboard"},
      {"plain text", "Dear diary,\ntoday I heard a bird.\n",
       "Not an Audimark table: line 1: expected Audimark, its version, the rate and the channels"},
      {"a spreadsheet's own numbers", "25\t40\t-\t-\n",
       "Not an Audimark table: line 1: expected Audimark, its version, the rate and the channels"},
      {"no rate", with_line(table, 1, "Audimark 0.5.0\t\t2 channels"),
       "Not an Audimark table: line 1: expected Audimark, its version, the rate and the channels"},
      {"another header", with_line(table, 2, "Frequency (Hz)\tLeft\tRight\tBoth"),
       "Not an Audimark table: line 2: expected the header Frequency (Hz), Both, Left, Right"},
      {"the first line alone", lines_of(table)[0] + "\n",
       "Not an Audimark table: line 2: expected the header Frequency (Hz), Both, Left, Right"},
      {"level above 120", row7("63\t-\t130\t-"), "Not an Audimark table: line 7: level 130 is outside 0-120"},
      {"level below 0", row7("63\t-5\t-\t-"), "Not an Audimark table: line 7: level -5 is outside 0-120"},
      {"level of many digits", row7("63\t-\t-\t99999999999999999999"),
       "Not an Audimark table: line 7: level 9999999999999999... is outside 0-120"},
      {"level not whole", row7("63\t-\t12.5\t-"), "Not an Audimark table: line 7: level \"12.5\" is not a whole number"},
      {"level empty", row7("63\t\t40\t-"), "Not an Audimark table: line 7: level \"\" is not a whole number"},
      {"level in words, quoted short", row7("63\t-\tforty decibels or so\t-"),
       "Not an Audimark table: line 7: level \"forty decibels o...\" is not a whole number"},
      {"level with a control character", row7("63\t-\t4\x1b" "0\t-"),
       "Not an Audimark table: line 7: level \"4?0\" is not a whole number"},
      {"lower-case nr", row7("63\t-\tnr\t-"), "Not an Audimark table: line 7: level \"nr\" is not a whole number"},
      {"frequency not one of the 33", row7("1100\t-\t-\t-"),
       "Not an Audimark table: line 7: 1100 Hz is not one of the 33 test frequencies"},
      {"frequency not a number", row7("63 Hz\t-\t-\t-"),
       "Not an Audimark table: line 7: frequency \"63 Hz\" is not a whole number"},
      {"frequency twice", row7("25\t-\t-\t-"), "Not an Audimark table: line 7: 25 Hz is given twice"},
      {"a missing column", row7("63\t-\t40"), "Not an Audimark table: line 7: 3 columns instead of 4"},
      {"one column", row7("63"), "Not an Audimark table: line 7: 1 column instead of 4"},
      {"a column too many", row7("63\t-\t40\t-\t7"), "Not an Audimark table: line 7: 5 columns instead of 4"},
      {"a missing frequency", with_line(table, 35, nullptr), "Not an Audimark table: no line for 16000 Hz"},
      {"NUL byte", nul, "Not an Audimark table: line 7: a NUL byte"},
      {"invalid UTF-8", row7("63\t-\t\xC3\x28\t-"), "Not an Audimark table: line 7: invalid UTF-8"},
      {"overlong UTF-8", row7("63\t-\t\xC0\xB4\t-"), "Not an Audimark table: line 7: invalid UTF-8"},
      {"UTF-16 surrogate", row7("63\t-\t\xED\xA0\x80\t-"), "Not an Audimark table: line 7: invalid UTF-8"},
      {"past U+10FFFF", row7("63\t-\t\xF4\x90\x80\x80\t-"), "Not an Audimark table: line 7: invalid UTF-8"},
      {"UTF-8 cut at the end", table + "\xE2\x82", "Not an Audimark table: line 36: invalid UTF-8"},
      {"valid UTF-8, wrong text", with_line(table, 2, "Fréquence (Hz)\tLes deux\tGauche\tDroite"),
       "Not an Audimark table: line 2: expected the header Frequency (Hz), Both, Left, Right"},
      {"10 MB", std::string(10u << 20, 'a'), "Not an Audimark table: more than 64 kB on the clipboard"},
      {"a table padded to 64 kB and one byte more", padded + "\n",
       "Not an Audimark table: more than 64 kB on the clipboard"},
      {"a table padded to exactly 64 kB", padded, ""},
  };
  for (const Case& c : cases) {
    const EarlierParse got = parse_earlier(c.text);
    EXPECT_EQ(got.error, c.message) << c.what;
    EXPECT_EQ(got.levels.has_value(), c.message.empty()) << c.what;
  }
}

// The clipboard's C string is read no further than one byte past the limit:
// a text of exactly that many bytes with no terminating zero ends where an
// unreadable page begins, so a reader that looks for the zero (strlen)
// faults here in any build, not only under AddressSanitizer.
TEST(EarlierTable, AClipboardStringIsReadNoFurtherThanOneBytePastTheLimit) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t length = CLIPBOARD_LIMIT_BYTES + 1;
  const std::size_t readable = (length + page - 1) / page * page;
  void* mapped = mmap(nullptr, readable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char* const base = static_cast<char*>(mapped);
  ASSERT_EQ(mprotect(base + readable, page, PROT_NONE), 0);
  char* const text = base + readable - length;
  std::memset(text, 'x', length);
  EXPECT_EQ(bounded_text(text).size(), length);
  EXPECT_EQ(parse_earlier(bounded_text(text)).error, "Not an Audimark table: more than 64 kB on the clipboard");
  munmap(mapped, readable + page);

  const char* short_text = "Audimark";
  EXPECT_EQ(bounded_text(short_text).size(), std::strlen(short_text));
  EXPECT_EQ(bounded_text(nullptr).size(), 0u);
}

TEST(EarlierTable, DifferencesOfTenDecibelsOrMoreAreListedEitherWayAndNothingElse) {
  ToneApp app(testing::stereo_state(48000), nullptr);
  EarlierLevels earlier;
  const auto left = static_cast<std::size_t>(Ear::Left), right = static_cast<std::size_t>(Ear::Right);
  earlier.level_db[left][K4000] = 45;   // today 30: 15 dB louder
  earlier.level_db[left][K500] = 45;    // today 36: 9 dB, within the spread
  earlier.level_db[right][K250] = 30;   // today 40: 10 dB quieter
  earlier.level_db[right][K1000] = 60;  // today unset
  earlier.level_db[right][32] = 60;     // today no response
  earlier.no_response[left][K1000] = true;  // today 5: nothing to compare with
  set(app, Ear::Left, K4000, 30);
  set(app, Ear::Left, K500, 36);
  set(app, Ear::Left, K1000, 5);
  set(app, Ear::Right, K250, 40);
  set(app, Ear::Right, 32, 0);
  app.ear_no_response[right][32] = true;
  const std::vector<LevelDifference> found =
      level_differences(earlier, app.ear_levels_db, app.ear_levels_set, app.ear_no_response);
  const std::vector<LevelDifference> want = {{Ear::Left, K4000, 15}, {Ear::Right, K250, -10}};
  EXPECT_EQ(found, want);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(difference_line(found[0]), "Left 4000 Hz: heard 15 dB louder than earlier");
  EXPECT_EQ(difference_line(found[1]), "Right 250 Hz: heard 10 dB quieter than earlier");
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
  const std::string copy = levels_table(w.app);
  w.frames();
  const std::string before = w.ui.text();
  EXPECT_EQ(before.find("earlier\n"), std::string::npos);
  EXPECT_NE(before.find("\"Pasteearlier\"(Ctrl+V)"), std::string::npos) << before;
  EXPECT_EQ(w.ui.vertices_of(faded(LEFT_EAR_COLOUR, 100)), 0);

  w.paste(copy);
  ASSERT_TRUE(w.app.earlier);
  EXPECT_EQ(w.app.paste_error, "");
  const std::string same = w.ui.text();
  EXPECT_NE(same.find("Noleveldiffersby10dBormorefromtheearliercheck"), std::string::npos) << same;
  EXPECT_NE(same.find("earlier"), std::string::npos);
  EXPECT_NE(same.find("sameheadphonesatthesamesystemvolume"), std::string::npos) << same;
  const int faded_left = w.ui.vertices_of(faded(LEFT_EAR_COLOUR, 100));
  EXPECT_GT(faded_left, 0) << "the copy's two X's, under today's";

  set(w.app, Ear::Left, K4000, 15);
  w.frames();
  const std::string text = w.ui.text();
  EXPECT_NE(text.find("Left4000Hz:heard15dBlouderthanearlier"), std::string::npos) << text;
  EXPECT_EQ(text.find("heard"), text.rfind("heard")) << "no other difference\n" << text;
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
  EXPECT_EQ(w.ui.text().find("heard"), std::string::npos);
}

// Every level in both ears 20 dB off: 66 lines, of which two rows show and
// the rest scroll; the chart keeps its room.
TEST(EarlierView, ManyDifferencesScrollBelowTheChartInsteadOfPushingItOut) {
  Window w;
  for (const Ear ear : {Ear::Left, Ear::Right})
    for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) set(w.app, ear, i, 60);
  w.paste(levels_table(w.app));
  w.frames();
  const int marks_alone = w.ui.vertices_of(LEFT_EAR_COLOUR);
  ASSERT_GT(marks_alone, 0);
  for (const Ear ear : {Ear::Left, Ear::Right})
    for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) set(w.app, ear, i, 40);
  w.frames();
  const std::string text = w.ui.text();
  EXPECT_NE(text.find("Left25Hz:heard20dBlouderthanearlier"), std::string::npos) << text;
  EXPECT_EQ(w.ui.vertices_of(LEFT_EAR_COLOUR), marks_alone) << "today's 33 X's and the legend's, still drawn";
  EXPECT_NE(text.find("earlier"), std::string::npos);
}

// A bad clipboard over a copy already shown: its message in the line kept
// for it, and every other vertex of the frame exactly as it was.
TEST(EarlierView, ABadPasteShowsItsMessageAndChangesNothingElse) {
  Window w;
  set_a_few(w.app);
  w.paste(levels_table(w.app));
  set(w.app, Ear::Left, K4000, 15);
  w.frames();
  const EarlierLevels shown = *w.app.earlier;
  auto vertices = [] {
    std::vector<ImDrawVert> all;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l)
      for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) all.push_back(v);
    return all;
  };
  const std::vector<ImDrawVert> before = vertices();

  w.paste(with_line(levels_table(w.app), 7, "63\t-\t130\t-"));
  EXPECT_EQ(w.app.paste_error, "Not an Audimark table: line 7: level 130 is outside 0-120");
  ASSERT_TRUE(w.app.earlier);
  EXPECT_EQ(*w.app.earlier, shown);
  EXPECT_NE(w.ui.text().find("NotanAudimarktable:line7:level130isoutside0-120"), std::string::npos) << w.ui.text();
  EXPECT_NE(w.ui.text().find("Left4000Hz:heard15dBlouderthanearlier"), std::string::npos);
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

}  // namespace
}  // namespace audimark
