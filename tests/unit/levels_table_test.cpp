// The results layer's text, with no window: the table written and read back
// in every form it travels in, the older tables, each bad clipboard with its
// message, the reader's decisions on loose forms, the dates, and the levels
// that moved since an earlier table.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "text_lines.h"
#include "results/comparison.h"
#include "results/levels_table.h"

namespace audimark {
namespace {

// These are positions in the frequency table, not frequencies: position 13 is the 500 Hz row. A
// written table has two lines above its rows, so a position plus 2 gives the index into its split
// lines, and a position plus 3 gives the line number counted from 1.
constexpr std::size_t K250 = 10, K500 = 13, K1000 = 16, K4000 = 23;
// The ears as plain numbers, to index the first dimension of a table's level_db, no_response and
// doubtful; the frequency position is the second.
constexpr auto BOTH = static_cast<std::size_t>(Ear::Both), LEFT = static_cast<std::size_t>(Ear::Left),
               RIGHT = static_cast<std::size_t>(Ear::Right);
// The hour of 9 is deliberate test material: it has to come out padded, as 09:15, and the reader
// refuses the unpadded form.
const LocalTime COPIED{2026, 12, 16, 9, 15};

// Levels in every ear, one of them no response and one doubtful, most
// frequencies with none.
Results a_few() {
  // Levels go in as positive decibels below full scale and come out with a minus, so 45 here is
  // "-45" in the text. Several tests quote these values as literals, so a change here has to be
  // carried into their expected rows.
  Results r;
  r.set_by_hand(Ear::Left, K500, 45, true);
  r.set_by_hand(Ear::Left, K4000, 30, true);
  r.set_by_hand(Ear::Right, K250, 38, true);
  // Zero is a real level, full scale, and must stay distinct from having no level: it is written
  // "-0", while an empty entry is written "-".
  r.set_by_hand(Ear::Right, K1000, 0, true);
  r.set_by_hand(Ear::Both, 0, 120, true);
  r.record(Ear::Right, 32, 20, /*no_response=*/true, /*doubtful=*/false);
  r.record(Ear::Left, 27, 55, false, /*doubtful=*/true);
  // The last argument says whether a tone sounded while the level was moved. With false nothing is
  // kept, so the 80 Hz row stays "-" in all three columns.
  r.set_by_hand(Ear::Right, 5, 70, /*sounded=*/false);  // no result
  return r;
}

// The tests below edit this text by searching for pieces of it, such as "\t2 channels\t" or
// "\n63\t", so those pieces depend on the arguments given here.
std::string a_few_written() { return write_table(table_of(a_few(), "0.6.0", 48000, 2, COPIED)); }

using testing::lines_of;

// The line end goes after the last line too, so the result ends in one. The case without a final
// line end therefore has to cut it off itself.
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

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // The first match alone is replaced. A search text that is absent fails the test here, since a
  // case would otherwise run on an unchanged table and check nothing. EXPECT is used because
  // ASSERT returns without a value and cannot stand in a function that returns a string.
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(LevelsTable, TheWriterWritesTheDateTheLevelsAsOnScreenAndNoResponseAtTheLoudestTried) {
  const std::vector<std::string> lines = lines_of(a_few_written());
  // An ASSERT, because the checks below index into the lines: 2 + 33 rows make 35, and the highest
  // index used is 2 + 32 = 34.
  ASSERT_EQ(lines.size(), 2 + FREQUENCY_COUNT);
  EXPECT_EQ(lines[0], "Audimark 0.6.0\t48000 Hz\t2 channels\t2026-12-16 09:15");
  EXPECT_EQ(lines[1], "Frequency (Hz)\tBoth (dB re full scale)\tLeft (dB re full scale)\tRight (dB re full scale)");
  // The header is compared with the literal text and with levels_header(), so the function and the
  // writer cannot drift from the wording together unnoticed.
  EXPECT_EQ(lines[1], levels_header());
  // The columns after the frequency run Both, Left, Right, so the 120 set for both ears stands
  // first. A level in the wrong ear would show up as a shifted dash in these rows.
  EXPECT_EQ(lines[2 + 0], "25\t-120\t-\t-");
  EXPECT_EQ(lines[2 + 5], "80\t-\t-\t-") << "a slider moved while nothing sounded is no result";
  EXPECT_EQ(lines[2 + K500], "500\t-\t-45\t-");
  EXPECT_EQ(lines[2 + K1000], "1000\t-\t-\t-0") << "full scale, as the slider's label shows it";
  EXPECT_EQ(lines[2 + 27], "8000\t-\t-55?\t-");
  // For no response the level is the loudest one tried, here 20, written after "NR" and a space.
  // It is not a threshold, but later comparisons use it as a bound.
  EXPECT_EQ(lines[2 + 32], "16000\t-\t-\tNR -20");
  EXPECT_EQ(lines_of(write_table(table_of(a_few(), "0.6.0", 44100, 1, COPIED)))[0],
            "Audimark 0.6.0\t44100 Hz\t1 channel\t2026-12-16 09:15");
}

// Every row padded with tabs to the widest, as a spreadsheet copies a block
// of cells, with the line ends given and an empty row after it.
std::string as_spreadsheet_copies(const std::string& table, const std::string& end) {
  std::vector<std::string> lines = lines_of(table);
  // The header gets a fifth, empty cell, and the row added next is three tabs, which is four empty
  // cells. The reader has to ignore both and still return the same table.
  lines.at(1) += '\t';
  lines.push_back("\t\t\t");
  return joined(lines, end);
}

TEST(LevelsTable, ReadsBackExactlyWhatTheWriterWroteInEveryFormItTravelsIn) {
  const std::string table = a_few_written();
  // Built with the same arguments as a_few_written(), so the two have to change together.
  // Comparing whole tables covers version, rate, channels and date along with the levels.
  const LevelsTable want = table_of(a_few(), "0.6.0", 48000, 2, COPIED);
  struct Case {
    const char* form;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"as written", table},
      {"CRLF", joined(lines_of(table), "\r\n")},
      {"no final line end", table.substr(0, table.size() - 1)},
      {"spreadsheet, LF", as_spreadsheet_copies(table, "\n")},
      {"spreadsheet, CRLF", as_spreadsheet_copies(table, "\r\n")},
  };
  for (const Case& c : cases) {
    const TableRead got = read_table(c.text);
    EXPECT_EQ(got.error, "") << c.form;
    // An ASSERT, since the next line dereferences the optional table; a reader that returned
    // neither a message nor a table would otherwise crash the test instead of failing it.
    ASSERT_TRUE(got.table) << c.form;
    EXPECT_EQ(*got.table, want) << c.form;
  }
  // A clock the reader would refuse writes no date, and the rest reads back.
  for (const int year : {1970, 10000}) {
    // Both years fall outside what the reader takes: 1970 is too early, as 1999 is too, and 10000
    // does not fit a year of four digits. Leaving the date out keeps the levels readable, where
    // writing it would get the whole table refused.
    const LevelsTable undated = table_of(a_few(), "0.6.0", 48000, 2, LocalTime{year, 1, 1, 0, 0});
    const TableRead got = read_table(write_table(undated));
    ASSERT_TRUE(got.table) << year << ": " << got.error;
    EXPECT_FALSE(got.table->written) << year;
    EXPECT_EQ(*got.table, undated) << year;
  }
  // These look at the expected table itself. If table_of dropped the no-response mark or the
  // doubt, both sides of the round trip would lack it and still compare equal.
  EXPECT_TRUE(want.no_response[RIGHT][32]);
  EXPECT_EQ(want.level_db[RIGHT][32], 20);
  EXPECT_TRUE(want.doubtful[LEFT][27]);
  EXPECT_FALSE(want.level_db[RIGHT][5]);
}

// The tables of 0.4 and 0.5: no date, their own headers, levels without
// the minus, and "NR" with no level.
TEST(LevelsTable, ReadsTheTablesOf04And05) {
  // The first line has three cells, with no date, and the rows are spelled out by hand because
  // today's writer no longer produces this form. A level of 45 goes to Left 500 Hz and "NR?" to
  // Right 16000 Hz; the other cells are "-".
  std::string v05 = std::string("Audimark 0.5.0\t48000 Hz\t2 channels\n") + std::string(LEVELS_HEADER_0_5) + "\n";
  for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i)
    v05 += std::to_string(TEST_FREQUENCIES_HZ[i]) + (i == K500 ? "\t-\t45\t-\n" : i == 32 ? "\t-\t-\tNR?\n" : "\t-\t-\t-\n");
  const TableRead got = read_table(v05);
  ASSERT_TRUE(got.table) << got.error;
  EXPECT_EQ(got.table->version, "0.5.0");
  EXPECT_FALSE(got.table->written);
  EXPECT_EQ(got.table->level_db[LEFT][K500], 45);
  EXPECT_TRUE(got.table->no_response[RIGHT][32]);
  EXPECT_TRUE(got.table->doubtful[RIGHT][32]);
  EXPECT_FALSE(got.table->level_db[RIGHT][32]) << "0.5 gave no level with NR";
  EXPECT_FALSE(threshold(*got.table, Ear::Right, 32)) << "and so it compares with nothing";

  // The older text comes from the same rows with the version and the header exchanged, and then
  // "NR?" is taken out, so what is tested is that the 0.4 header is accepted and its plain level
  // 45 lands in the Left column.
  const std::string v04 = replaced(replaced(v05, "Audimark 0.5.0", "Audimark 0.4.0"), std::string(LEVELS_HEADER_0_5),
                                   std::string(LEVELS_HEADER_0_4));
  const TableRead old = read_table(replaced(v04, "\tNR?\n", "\t-\n"));
  ASSERT_TRUE(old.table) << old.error;
  EXPECT_EQ(old.table->level_db[LEFT][K500], 45);
}

// The decisions on forms the writer does not write, each on purpose (see
// levels_table.h): what each reads as, or that it is refused and how.
TEST(LevelsTable, TheReadersDecisionsOnLooseFormsHoldOneByOne) {
  const std::string table = a_few_written();
  auto row = [&](std::size_t index, const std::string& cells) {
    return replaced(table, "\n" + lines_of(table)[2 + index] + "\n",
                    "\n" + std::to_string(TEST_FREQUENCIES_HZ[index]) + "\t" + cells + "\n");
  };
  std::string one_channel = replaced(table, "\t2 channels\t", "\t1 channel\t");
  // Puts an empty line before 63 Hz, then two before 500 Hz: one that holds a lone carriage return
  // and one that holds two tabs. All three forms have to count as empty between rows, though an
  // empty line above the header is refused.
  std::string blank_lines = replaced(replaced(table, "\n63\t", "\n\n63\t"), "\n500\t", "\n\r\n\t\t\n500\t");
  struct Case {
    const char* form;
    std::string text;
    std::string message;  // empty: read, with Left 250 Hz as below
    std::optional<std::int32_t> left_250;
  };
  const std::string at7 = "Not an Audimark table: line 7: ";
  // For tables that are read, the last value is what Left 250 Hz must hold: 0 and 50 come from the
  // row put in, and nullopt from a_few(), which has no level there. For refused ones the value is
  // not looked at.
  const std::vector<Case> cases = {
      {"-0, as the writer writes full scale", row(K250, "-\t-0\t-38"), "", 0},
      {"0 without its minus", row(K250, "-\t0\t-38"), "", 0},
      {"a level without its minus, in today's table", row(K250, "-\t50\t-38"), "", 50},
      {"NR before a level without its minus", row(K250, "-\tNR 50\t-38"), "", 50},
      {"empty lines between the rows", blank_lines, "", std::nullopt},
      {"Left and Right in a table of one channel", one_channel, "", std::nullopt},
      {"a leading zero", row(4, "-\t050\t-"), at7 + "level \"050\" has a leading zero", std::nullopt},
      {"a leading zero after the minus", row(4, "-\t-050\t-"), at7 + "level \"-050\" has a leading zero", std::nullopt},
      {"a leading zero on -0", row(4, "-\t-00\t-"), at7 + "level \"-00\" has a leading zero", std::nullopt},
      {"a frequency's leading zero", replaced(table, "\n63\t", "\n063\t"),
       at7 + "frequency \"063\" has a leading zero", std::nullopt},
      {"a rate's leading zero", replaced(table, "\t48000 Hz", "\t048000 Hz"),
       "Not an Audimark table: line 1: expected Audimark, its version, the rate and the channels", std::nullopt},
      {"a plus", row(4, "-\t+50\t-"), at7 + "level \"+50\" is not a whole number", std::nullopt},
      {"a space before the level", row(4, "-\t 50\t-"), at7 + "level \" 50\" is not a whole number", std::nullopt},
      {"NR joined to its level", row(4, "-\tNR-20\t-"),
       at7 + "\"NR\" must stand alone or before a level, after a space", std::nullopt},
      {"two minus signs", row(4, "-\t--20\t-"), at7 + "level \"--20\" is not a whole number", std::nullopt},
      {"an empty line before the header", replaced(table, "channels\t2026-12-16 09:15\n", "channels\t2026-12-16 09:15\n\n"),
       "Not an Audimark table: line 2: expected the header Frequency (Hz), Both, Left, Right", std::nullopt},
      {"an empty line before the first", "\n" + table,
       "Not an Audimark table: line 1: expected Audimark, its version, the rate and the channels", std::nullopt},
  };
  for (const Case& c : cases) {
    const TableRead got = read_table(c.text);
    EXPECT_EQ(got.error, c.message) << c.form;
    // Stops before the table is dereferenced, both for the cases meant to be refused and for one
    // that was refused against expectation, which the message check above has already reported.
    if (!c.message.empty() || !got.table) continue;
    EXPECT_EQ(got.table->level_db[LEFT][K250], c.left_250) << c.form;
    // The 38 stands in the right-hand column of every table that gets this far, so a loose form in
    // the Left cell that shifted the columns would be caught here.
    EXPECT_EQ(got.table->level_db[RIGHT][K250], 38) << c.form;
  }
  const TableRead mono = read_table(one_channel);
  ASSERT_TRUE(mono.table);
  EXPECT_EQ(mono.table->channels, 1u);
  EXPECT_EQ(mono.table->level_db[LEFT][K500], 45) << "the ears keep their levels";
}

// Each kind of bad clipboard, with the message it gets. Lines count from 1:
// the program's line, the header, then 25 Hz on line 3 and 63 Hz on line 7.
TEST(LevelsTable, EachBadClipboardGetsAOneLineMessageNamingWhatAndWhere) {
  const std::string table = a_few_written();
  auto row7 = [&](const char* line) { return with_line(table, 7, line); };
  std::string nul = table;
  nul.insert(table.find("\n63\t") + 3, 1, '\0');
  std::string padded = table;
  // Pads a valid table with empty lines to exactly the limit. That length must still be read, and
  // one byte more must be refused, which pins the limit from both sides.
  padded.resize(CLIPBOARD_LIMIT_BYTES, '\n');
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  };
  const std::string line1 = "Not an Audimark table: line 1: expected Audimark, its version, the rate and the channels";
  const std::vector<Case> cases = {
      {"empty", "", "Not an Audimark table: no text on the clipboard"},
      {"plain text", "Dear diary,\ntoday I heard a bird.\n", line1},
      {"a spreadsheet's own numbers", "25\t40\t-\t-\n", line1},
      {"no rate", with_line(table, 1, "Audimark 0.6.0\t\t2 channels\t2026-12-16 09:15"), line1},
      {"a fifth cell", with_line(table, 1, "Audimark 0.6.0\t48000 Hz\t2 channels\t2026-12-16 09:15\tx"), line1},
      {"a date of another form", with_line(table, 1, "Audimark 0.6.0\t48000 Hz\t2 channels\t16/12/2026 09:15"),
       "Not an Audimark table: line 1: expected the date and time as YYYY-MM-DD HH:MM, not \"16/12/2026 09:15\""},
      {"no such day", with_line(table, 1, "Audimark 0.6.0\t48000 Hz\t2 channels\t2026-02-29 09:15"),
       "Not an Audimark table: line 1: expected the date and time as YYYY-MM-DD HH:MM, not \"2026-02-29 09:15\""},
      {"another header", with_line(table, 2, "Frequency (Hz)\tLeft\tRight\tBoth"),
       "Not an Audimark table: line 2: expected the header Frequency (Hz), Both, Left, Right"},
      {"the first line alone", lines_of(table)[0] + "\n",
       "Not an Audimark table: line 2: expected the header Frequency (Hz), Both, Left, Right"},
      {"level above 120", row7("63\t-\t130\t-"), "Not an Audimark table: line 7: level 130 is outside 0-120"},
      {"level below -120", row7("63\t-130\t-\t-"), "Not an Audimark table: line 7: level -130 is outside 0-120"},
      {"level of many digits", row7("63\t-\t-\t99999999999999999999"),
       "Not an Audimark table: line 7: level 9999999999999999... is outside 0-120"},
      {"level not whole", row7("63\t-\t-12.5\t-"), "Not an Audimark table: line 7: level \"-12.5\" is not a whole number"},
      {"level empty", row7("63\t\t-40\t-"), "Not an Audimark table: line 7: level \"\" is not a whole number"},
      {"level in words, quoted short", row7("63\t-\tforty decibels or so\t-"),
       "Not an Audimark table: line 7: level \"forty decibels o...\" is not a whole number"},
      {"level with a control character", row7("63\t-\t4\x1b" "0\t-"),
       "Not an Audimark table: line 7: level \"4?0\" is not a whole number"},
      {"lower-case nr", row7("63\t-\tnr\t-"), "Not an Audimark table: line 7: level \"nr\" is not a whole number"},
      {"NR with a level outside", row7("63\t-\tNR -121\t-"), "Not an Audimark table: line 7: level -121 is outside 0-120"},
      {"frequency not one of the 33", row7("1100\t-\t-\t-"),
       "Not an Audimark table: line 7: 1100 Hz is not one of the 33 test frequencies"},
      {"frequency not a number", row7("63 Hz\t-\t-\t-"),
       "Not an Audimark table: line 7: frequency \"63 Hz\" is not a whole number"},
      {"frequency twice", row7("25\t-\t-\t-"), "Not an Audimark table: line 7: 25 Hz is given twice"},
      {"a missing column", row7("63\t-\t-40"), "Not an Audimark table: line 7: 3 columns instead of 4"},
      {"one column", row7("63"), "Not an Audimark table: line 7: 1 column instead of 4"},
      {"a column too many", row7("63\t-\t-40\t-\t7"), "Not an Audimark table: line 7: 5 columns instead of 4"},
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
    const TableRead got = read_table(c.text);
    EXPECT_EQ(got.error, c.message) << c.what;
    // A table must be there exactly when the message is empty, so a refusal can never come with a
    // half-filled table.
    EXPECT_EQ(got.table.has_value(), c.message.empty()) << c.what;
  }
}

// The clipboard's C string is read no further than one byte past the limit:
// a text of exactly that many bytes with no terminating zero ends where an
// unreadable page begins, so a reader that looks for the zero (strlen)
// faults here in any build, not only under AddressSanitizer.
TEST(LevelsTable, AClipboardStringIsReadNoFurtherThanOneBytePastTheLimit) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t length = CLIPBOARD_LIMIT_BYTES + 1;
  // Rounds the length up to whole pages. With pages of 4096 bytes, a length of 65537 would give 17
  // pages, 69632 bytes.
  const std::size_t readable = (length + page - 1) / page * page;
  // One page more than is readable, so the page made inaccessible below belongs to this mapping
  // and not to some other memory of the process.
  void* mapped = mmap(nullptr, readable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char* const base = static_cast<char*>(mapped);
  ASSERT_EQ(mprotect(base + readable, page, PROT_NONE), 0);
  // Placed so that text + length is exactly base + readable: the last byte of the text is the last
  // readable one, and a read one byte further faults. Starting at base instead would leave
  // readable zeros after the text and hide the mistake.
  char* const text = base + readable - length;
  std::memset(text, 'x', length);
  // The size has to come out one above the limit, not cut to it. That extra byte is how read_table
  // tells a text that is too long from one that just fits.
  EXPECT_EQ(bounded_text(text).size(), length);
  EXPECT_EQ(read_table(bounded_text(text)).error, "Not an Audimark table: more than 64 kB on the clipboard");
  munmap(mapped, readable + page);

  const char* short_text = "Audimark";
  EXPECT_EQ(bounded_text(short_text).size(), std::strlen(short_text));
  // A null pointer gives an empty text, which read_table answers with its message about no text on
  // the clipboard.
  EXPECT_EQ(bounded_text(nullptr).size(), 0u);
}

TEST(LocalTime, ReadsOnlyRealDatesInTheTablesFormAndCountsMinutesAcrossMonthsAndYears) {
  EXPECT_EQ(read_local_time("2026-12-16 09:15"), COPIED);
  EXPECT_EQ(local_time_text(COPIED), "2026-12-16 09:15");
  EXPECT_EQ(read_local_time("2028-02-29 23:59"), (LocalTime{2028, 2, 29, 23, 59})) << "a leap day";
  // The form is fixed in width and separators: an hour of one digit, a "T", added seconds or a
  // plus sign in the year are refused even where a number parser would accept the parts. The
  // others are well formed but name a day, hour or minute that does not exist, or a year before
  // 2000.
  for (const char* bad : {"2026-02-29 09:15", "2026-13-01 00:00", "2026-04-31 00:00", "2026-12-16 24:00",
                          "2026-12-16 09:60", "1999-12-31 23:59", "2026-12-16 9:15", "2026-12-16T09:15",
                          "2026-12-16 09:15:00", "+026-12-16 09:15", ""})
    EXPECT_FALSE(read_local_time(bad)) << bad;
  EXPECT_EQ(minutes_between(LocalTime{2026, 12, 31, 23, 50}, LocalTime{2027, 1, 1, 0, 5}), 15);
  EXPECT_EQ(minutes_between(LocalTime{2028, 2, 28, 12, 0}, LocalTime{2028, 3, 1, 12, 0}), 2 * 24 * 60);
  // The result is the second time minus the first, so it is negative when the second is earlier:
  // from 09:15 to midnight is 14 hours 45 minutes. age_words turns such a negative age into "ahead
  // of this computer's clock".
  EXPECT_EQ(minutes_between(LocalTime{2026, 12, 17, 0, 0}, COPIED), -(14 * 60 + 45));
  struct Case {
    std::int64_t minutes;
    const char* words;
  };
  // Units are cut, not rounded: 47 hours 59 minutes is still "47 hours ago". Hours run up to 48,
  // where days take over, and five minutes past twelve days stays "12 days ago".
  for (const Case c : {Case{0, "just now"}, Case{1, "1 minute ago"}, Case{59, "59 minutes ago"}, Case{60, "1 hour ago"},
                       Case{47 * 60 + 59, "47 hours ago"}, Case{48 * 60, "2 days ago"}, Case{12 * 24 * 60 + 5, "12 days ago"},
                       Case{-30, "dated 30 minutes ahead of this computer's clock"},
                       Case{-3 * 24 * 60, "dated 3 days ahead of this computer's clock"}})
    EXPECT_EQ(age_words(c.minutes), c.words) << c.minutes;
}

// Per frequency, then and now: 10 dB or more either way, said as worse or
// better; no response counts as far as it tells.
TEST(Comparison, ShiftsOfTenDecibelsOrMoreAreWorseOrBetterAndNothingElse) {
  // Levels count down from full scale, so a larger number is a quieter tone heard. A shift is
  // earlier minus today: 45 - 30 = 15 is worse, 30 - 40 = -10 is better.
  LevelsTable earlier;
  earlier.level_db[LEFT][K4000] = 45;   // today 30: 15 dB worse
  earlier.level_db[LEFT][K500] = 45;    // today 36: 9 dB, within the spread
  earlier.level_db[RIGHT][K250] = 30;   // today 40: 10 dB better
  earlier.level_db[RIGHT][K1000] = 60;  // today none
  // No response at 20 means the real threshold lies at some number below 20, so 60 - 20 = 40 is
  // the least the loss can be. The same reasoning turned round makes the earlier no response at 30
  // against 50 today at least 20 dB better.
  earlier.level_db[RIGHT][32] = 60;     // today no response at 20: at least 40 dB worse
  earlier.no_response[LEFT][K1000] = true;  // no level (0.5): nothing to compare with today's 5
  earlier.level_db[BOTH][0] = 30;
  earlier.no_response[BOTH][0] = true;  // no response at 30, today heard at 50: at least 20 dB better
  earlier.level_db[BOTH][1] = 30;
  earlier.no_response[BOTH][1] = true;  // no response then and now: nothing known
  earlier.level_db[LEFT][K250] = 60;
  earlier.doubtful[LEFT][K250] = true;  // today 40: 20 dB worse, doubtful
  Results today;
  today.set_by_hand(Ear::Left, K4000, 30, true);
  today.set_by_hand(Ear::Left, K500, 36, true);
  today.set_by_hand(Ear::Left, K1000, 5, true);
  today.set_by_hand(Ear::Left, K250, 40, true);
  today.set_by_hand(Ear::Right, K250, 40, true);
  today.record(Ear::Right, 32, 20, true, false);
  today.set_by_hand(Ear::Both, 0, 50, true);
  today.record(Ear::Both, 1, 10, true, false);
  const std::vector<Shift> found = shifts(earlier, today);
  // The order is part of the result: Left, Right, then Both, each by rising frequency, unlike the
  // table's columns, which begin with Both. After the shift come the "at least" mark and the
  // doubtful mark; the latter is set though the doubt was in the earlier table alone.
  const std::vector<Shift> want = {{Ear::Left, K250, 20, false, true},
                                   {Ear::Left, K4000, 15, false, false},
                                   {Ear::Right, K250, -10, false, false},
                                   {Ear::Right, 32, 40, true, false},
                                   {Ear::Both, 0, -20, true, false}};
  EXPECT_EQ(found, want);
  // Needed although the vectors were just compared, because that check lets the test go on and the
  // lines below index up to found[4].
  ASSERT_EQ(found.size(), want.size());
  EXPECT_EQ(shift_line(found[0]), "Left 250 Hz: 20 dB worse than earlier (doubtful)");
  EXPECT_EQ(shift_line(found[1]), "Left 4000 Hz: 15 dB worse than earlier");
  EXPECT_EQ(shift_line(found[2]), "Right 250 Hz: 10 dB better than earlier");
  EXPECT_EQ(shift_line(found[3]), "Right 16000 Hz: at least 40 dB worse than earlier");
  EXPECT_EQ(shift_line(found[4]), "Both 25 Hz: at least 20 dB better than earlier");
}

}  // namespace
}  // namespace audimark
