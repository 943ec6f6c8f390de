// The levels as text, both ways: the table that "Copy levels" puts on the
// clipboard, and the strict reader that "Paste earlier" takes it back with.
// Plain functions of their arguments, so that the reader can be tested and
// fuzzed on its own. The clipboard is outside input: the reader looks at no
// more than CLIPBOARD_LIMIT_BYTES and allocates nothing in proportion to the
// text.
//
// The table, tab-separated for a spreadsheet:
//   Audimark 0.6.0 <tab> 48000 Hz <tab> 2 channels <tab> 2026-12-16 09:15
//   Frequency (Hz) <tab> Both (dB re full scale) <tab> Left (...) <tab> Right (...)
//   25 <tab> - <tab> -45 <tab> NR -20?
//   ... one row for each of the 33 frequencies.
// A cell is "-" (no result), a level as the screen shows it ("-45"), or
// "NR" and the loudest level tried ("NR -20"), either with "?" after it
// where the guided check doubts it. The first line's date and time are the
// listener's own clock's when the table was copied.
//
// What the reader takes besides, on purpose:
// - the tables of 0.4 and 0.5: no date, their own header, levels written
//   without the minus ("45"), and "NR" with no level. A level with or
//   without the minus is the same level, in any table ("-0" and "0" too);
// - CRLF line ends, no final line end, the empty cells a spreadsheet pads a
//   row with, and empty lines between the rows and after them (each row
//   names its frequency, so an empty line can move nothing);
// - levels in Left and Right in a table of one channel: the first line
//   names the output when the table was copied, and an ear keeps its levels
//   when the output changes to one channel.
// And what it refuses: leading zeros ("050", "0125 Hz"), which the writer
// never writes and a spreadsheet never adds; "+", spaces, decimals; a level
// outside 0-120; anything else on the first two lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "results/levels.h"
#include "results/local_time.h"

namespace audimark {

// The longest table is about 1.3 kB; anything far longer is not one.
inline constexpr std::size_t CLIPBOARD_LIMIT_BYTES = 64 * 1024;

// The cells' words: no result, no response (before the level tried), and
// the guided check's doubt (after the cell).
inline constexpr std::string_view TABLE_NO_RESULT = "-";
inline constexpr std::string_view TABLE_NO_RESPONSE = "NR";
inline constexpr std::string_view TABLE_DOUBT_MARK = "?";

// The header line the writer writes: the frequency, then each ear by its
// name, in this unit.
inline constexpr std::string_view LEVELS_UNIT = "dB re full scale";
const std::string& levels_header();
// The headers of earlier versions, which wrote levels without the minus.
inline constexpr std::string_view LEVELS_HEADER_0_5 =
    "Frequency (Hz)\tBoth (dB below full scale)\tLeft (dB below full scale)\tRight (dB below full scale)";
inline constexpr std::string_view LEVELS_HEADER_0_4 = "Frequency (Hz)\tBoth (dB)\tLeft (dB)\tRight (dB)";

// What a table holds.
struct LevelsTable {
  std::string version;  // of the Audimark that wrote it
  std::uint32_t rate_hz = 0;
  std::uint32_t channels = 0;
  std::optional<LocalTime> written;  // none in the tables of 0.4 and 0.5
  // Per ear and frequency: the level where the table has one; for "NR",
  // the loudest level tried, which the tables of 0.5 do not give.
  PerEar<std::optional<std::int32_t>> level_db{};
  EarTable no_response{};  // the "NR" cells
  EarTable doubtful{};     // cells marked "?"
  bool operator==(const LevelsTable&) const = default;
};
// A cell's threshold, where the table gives a level for it.
std::optional<Threshold> threshold(const LevelsTable& table, Ear ear, std::size_t index);

// The table of `results`, copied at `written`: the results only, not the
// sliders' other places.
LevelsTable table_of(const Results& results, std::string version, std::uint32_t rate_hz, std::uint32_t channels,
                     const LocalTime& written);
std::string write_table(const LevelsTable& table);

// Either the table or a one-line message that says what is wrong and where.
struct TableRead {
  std::optional<LevelsTable> table;
  std::string error;
};
TableRead read_table(std::string_view text);

// A C string from the clipboard, looked at no further than one byte past
// the limit, so that a longer one is known to be too long.
std::string_view bounded_text(const char* text);

}  // namespace audimark
