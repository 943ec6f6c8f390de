/*
 * Turns clipboard text into an earlier check's levels and lists where today's differ enough. The
 * parser is a row of gates: size, emptiness, valid bytes, the two head lines, then one row for
 * each test frequency; the first failure returns a message and no levels. The byte check precedes
 * any splitting, so later steps can cut and quote cells as valid UTF-8. Lines and cells are views
 * into the caller's text, while the result owns what it keeps.
 */
#include "gui/earlier_table.h"

#include <algorithm>
#include <cstring>

#include "gui/ear_names.h"

namespace audimark {

namespace {

constexpr std::string_view PREFIX = "Not an Audimark table: ";
// The frequency, then one column for each ear in the order of the Ear values, so cell 1 + e
// belongs to ear e.
constexpr std::size_t COLUMNS = 1 + EAR_COUNT;
constexpr std::size_t LONGEST_VERSION = 32;

std::string failure(std::size_t line, std::string_view problem) {
  std::string message(PREFIX);
  if (line > 0) message += "line " + std::to_string(line) + ": ";
  message += problem;
  return message;
}

// The first NUL byte or invalid UTF-8 sequence, as a message with its line.
std::string bad_bytes(std::string_view text) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0) return failure(line, "a NUL byte");
    if (c < 0x80) {
      line += c == '\n';
      ++i;
      continue;
    }
    std::size_t length = 0;
    // The lead byte gives the length and the first bits, and each later byte adds six: E2 82 AC
    // goes 2, 130, 8364, which is U+20AC. C0, C1, F5 and above, and a continuation byte in the
    // lead's place match no range and are refused.
    std::uint32_t code = 0;
    if (c >= 0xC2 && c <= 0xDF) length = 2, code = c & 0x1Fu;
    else if (c >= 0xE0 && c <= 0xEF) length = 3, code = c & 0x0Fu;
    else if (c >= 0xF0 && c <= 0xF4) length = 4, code = c & 0x07u;
    else return failure(line, "invalid UTF-8");
    // Tested before the loop, so a sequence cut off by the end of the text is never read past it;
    // i is below size() here, so the subtraction cannot wrap.
    if (text.size() - i < length) return failure(line, "invalid UTF-8");
    for (std::size_t k = 1; k < length; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0u) != 0x80u) return failure(line, "invalid UTF-8");
      code = code << 6 | (b & 0x3Fu);
    }
    // Overlong forms, UTF-16 surrogates, and past U+10FFFF.
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
      return failure(line, "invalid UTF-8");
    i += length;
  }
  return {};
}

// A cell as a message shows it: short, on one line, never cut inside a
// character (the text is valid UTF-8 by then).
std::string shortened(std::string_view cell) {
  constexpr std::size_t LONGEST = 16;
  std::size_t cut = cell.size();
  if (cut > LONGEST) {
    // cell[cut] is the first byte dropped. If it continues a character, the cut moves back to that
    // character's lead byte: with a two-byte character at 15 and 16, the cut goes from 16 to 15.
    cut = LONGEST;
    while (cut > 0 && (static_cast<unsigned char>(cell[cut]) & 0xC0u) == 0x80u) --cut;
  }
  std::string out;
  for (const char c : cell.substr(0, cut)) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  if (cut < cell.size()) out += "...";
  return out;
}

std::string quoted(std::string_view cell) { return "\"" + shortened(cell) + "\""; }

bool all_digits(std::string_view s) {
  // The empty test matters because all_of is true of nothing: a lone minus would otherwise read as
  // 0.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number in decimal, with an optional minus; nullopt for anything
// else. Values past nine digits come back as one past the largest nine-digit
// number, which no range here reaches.
std::optional<std::int64_t> whole_number(std::string_view s) {
  const bool negative = !s.empty() && s.front() == '-';
  if (negative) s.remove_prefix(1);
  if (!all_digits(s)) return std::nullopt;
  while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
  // Leading zeros are gone, so the size counts digits that matter: 0000000040 is still 40. Ten
  // digits or more take the fixed value unread, which keeps the sum from overflowing.
  std::int64_t value = 0;
  if (s.size() > 9) value = 1'000'000'000;
  else
    for (const char c : s) value = value * 10 + (c - '0');
  return negative ? -value : value;
}

// Splits a line at its tabs into at most `cells.size()` cells; returns how
// many there are in all.
template <std::size_t N>
std::size_t split_cells(std::string_view line, std::array<std::string_view, N>& cells) {
  // Cells past N are counted but not stored, and with fewer than N the rest of the array stays
  // empty, so callers compare the count before they use a cell.
  std::size_t count = 0;
  for (;;) {
    const std::size_t tab = line.find('\t');
    if (count < N) cells[count] = line.substr(0, tab);
    ++count;
    if (tab == std::string_view::npos) return count;
    line.remove_prefix(tab + 1);
  }
}

// The next line of `rest` without its CR LF or LF, and without the empty
// cells a spreadsheet pads a row with; `rest` moves past it.
std::string_view next_line(std::string_view& rest) {
  // Without a line feed, end is npos: the line is all that remains and rest becomes empty, which
  // ends the caller's loop.
  const std::size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  // The CR goes first because it stands after the padding tabs and would shield them. Empty cells
  // at the end of a row go as well, so a row whose Right cell is empty comes out one column short.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  while (!line.empty() && line.back() == '\t') line.remove_suffix(1);
  return line;
}

bool strip_suffix(std::string_view& s, std::string_view suffix) {
  if (s.size() < suffix.size() || s.substr(s.size() - suffix.size()) != suffix) return false;
  s.remove_suffix(suffix.size());
  return true;
}

// "Audimark <version>", "<rate> Hz", "<n> channel(s)".
bool read_first_line(std::string_view line, EarlierLevels& levels) {
  std::array<std::string_view, 3> cells;
  if (split_cells(line, cells) != cells.size()) return false;
  constexpr std::string_view NAME = "Audimark ";
  std::string_view version = cells[0];
  if (version.substr(0, NAME.size()) != NAME) return false;
  version.remove_prefix(NAME.size());
  const auto version_char = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
           c == '+' || c == '~';
  };
  if (version.empty() || version.size() > LONGEST_VERSION || !std::all_of(version.begin(), version.end(), version_char))
    return false;
  std::string_view rate = cells[1], channels = cells[2];
  // whole_number would take a minus; all_digits shuts it out, and an empty number with it.
  if (!strip_suffix(rate, " Hz") || !all_digits(rate)) return false;
  if (!strip_suffix(channels, " channels") && !strip_suffix(channels, " channel")) return false;
  if (!all_digits(channels)) return false;
  const std::optional<std::int64_t> hz = whole_number(rate), count = whole_number(channels);
  // The bounds hold both values inside uint32_t before the casts. A number of ten digits or more
  // reads as 1,000,000,000 and fails them.
  if (!hz || *hz < 1 || *hz > 100'000'000 || !count || *count < 1 || *count > 65535) return false;
  // levels is written only after all three cells have passed.
  levels.version = std::string(version);
  levels.rate_hz = static_cast<std::uint32_t>(*hz);
  levels.channels = static_cast<std::uint32_t>(*count);
  return true;
}

}  // namespace

// Null becomes an empty view, which parse_earlier reports as no text. The view points into the
// caller's string and must not outlive it.
std::string_view bounded_text(const char* text) {
  // strnlen stops at the first NUL: it never reads past the string.
  return text == nullptr ? std::string_view() : std::string_view(text, strnlen(text, CLIPBOARD_LIMIT_BYTES + 1));
}

EarlierParse parse_earlier(std::string_view text) {
  if (text.size() > CLIPBOARD_LIMIT_BYTES) return {std::nullopt, failure(0, "more than 64 kB on the clipboard")};
  // Also what SDL reads from a clipboard holding no text, or (on X11) more
  // than one transfer of it.
  if (text.empty()) return {std::nullopt, failure(0, "no text on the clipboard")};
  if (std::string error = bad_bytes(text); !error.empty()) return {std::nullopt, std::move(error)};

  EarlierLevels levels;
  std::string_view rest = text;
  if (!read_first_line(next_line(rest), levels))
    return {std::nullopt, failure(1, "expected Audimark, its version, the rate and the channels")};
  if (const std::string_view header = next_line(rest); header != LEVELS_HEADER && header != LEVELS_HEADER_0_4)
    return {std::nullopt, failure(2, "expected the header Frequency (Hz), Both, Left, Right")};

  // Rows may come in any order, but each frequency exactly once: this catches a repeat in the loop
  // and a gap after it.
  std::array<bool, FREQUENCY_COUNT> seen{};
  // Skipped empty lines are counted too, so the number in a message is the line's place in the
  // pasted text.
  for (std::size_t number = 3; !rest.empty(); ++number) {
    const std::string_view line = next_line(rest);
    if (line.empty()) continue;  // a spreadsheet's empty rows
    std::array<std::string_view, COLUMNS> cells;
    if (const std::size_t count = split_cells(line, cells); count != COLUMNS)
      return {std::nullopt, failure(number, std::to_string(count) + (count == 1 ? " column" : " columns") +
                                                " instead of " + std::to_string(COLUMNS))};
    const std::optional<std::int64_t> hz = whole_number(cells[0]);
    if (!hz) return {std::nullopt, failure(number, "frequency " + quoted(cells[0]) + " is not a whole number")};
    const auto at = std::find(TEST_FREQUENCIES_HZ.begin(), TEST_FREQUENCIES_HZ.end(), *hz);
    if (at == TEST_FREQUENCIES_HZ.end())
      return {std::nullopt, failure(number, shortened(cells[0]) + " Hz is not one of the 33 test frequencies")};
    const auto index = static_cast<std::size_t>(at - TEST_FREQUENCIES_HZ.begin());
    if (seen[index]) return {std::nullopt, failure(number, std::to_string(*at) + " Hz is given twice")};
    seen[index] = true;
    for (std::size_t e = 0; e < EAR_COUNT; ++e) {
      std::string_view cell = cells[1 + e];
      if (cell == "-") continue;
      // Taken off before the other tests, so "40?" is a doubtful 40 and "NR?" a doubtful no
      // response. A bare "?" leaves an empty cell, which fails as a number.
      if (strip_suffix(cell, "?")) levels.doubtful[e][index] = true;
      if (cell == "NR") {
        levels.no_response[e][index] = true;
        continue;
      }
      const std::optional<std::int64_t> db = whole_number(cell);
      if (!db) return {std::nullopt, failure(number, "level " + quoted(cell) + " is not a whole number")};
      // Levels are counted downwards from full scale, so 0 is the loudest and a negative one would
      // lie above it.
      if (*db < 0 || *db > MAX_LEVEL_DB)
        return {std::nullopt, failure(number, "level " + shortened(cell) + " is outside 0-120")};
      levels.level_db[e][index] = static_cast<std::int32_t>(*db);
    }
  }
  for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i)
    if (!seen[i])
      return {std::nullopt, failure(0, "no line for " + std::to_string(TEST_FREQUENCIES_HZ[i]) + " Hz")};
  return {std::move(levels), {}};
}

std::vector<LevelDifference> level_differences(const EarlierLevels& earlier, const EarLevels& today_db,
                                               const EarTable& today_set, const EarTable& today_no_response) {
  std::vector<LevelDifference> found;
  for (const Ear ear : {Ear::Left, Ear::Right, Ear::Both}) {
    const auto e = static_cast<std::size_t>(ear);
    for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) {
      // Needs a measured level on both sides. An earlier "NR" or "-" left level_db empty, so it
      // drops out here; doubtful marks are not looked at.
      if (!today_set[e][i] || today_no_response[e][i] || !earlier.level_db[e][i]) continue;
      // Both are dB below full scale, so the smaller number is the louder tone: 40 earlier and 25
      // today give 15, louder.
      const std::int32_t louder = *earlier.level_db[e][i] - today_db[e][i];
      // The threshold itself counts, in either direction: 10 and -10 are listed, 9 is not.
      if (louder >= SIGNIFICANT_SHIFT_DB || -louder >= SIGNIFICANT_SHIFT_DB) found.push_back({ear, i, louder});
    }
  }
  return found;
}

std::string difference_line(const LevelDifference& d) {
  // The sign goes into the word, so -10 reads "10 dB quieter". Zero would read as quieter too, but
  // level_differences lists none.
  const std::int32_t size = d.louder_db < 0 ? -d.louder_db : d.louder_db;
  return std::string(ear_name(d.ear)) + " " + std::to_string(TEST_FREQUENCIES_HZ[d.index]) +
         " Hz: heard " + std::to_string(size) + " dB " + (d.louder_db > 0 ? "louder" : "quieter") + " than earlier";
}

}  // namespace audimark
