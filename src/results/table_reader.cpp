// The strict reader of the table (see levels_table.h): untrusted text from
// the clipboard, looked at within its bounds, every problem a one-line
// message that says what and where.
#include <algorithm>
#include <array>
#include <cstring>

#include "results/levels_table.h"

namespace audimark {

namespace {

constexpr std::string_view PREFIX = "Not an Audimark table: ";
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
    std::uint32_t code = 0;
    if (c >= 0xC2 && c <= 0xDF) length = 2, code = c & 0x1Fu;
    else if (c >= 0xE0 && c <= 0xEF) length = 3, code = c & 0x0Fu;
    else if (c >= 0xF0 && c <= 0xF4) length = 4, code = c & 0x07u;
    else return failure(line, "invalid UTF-8");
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
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool leading_zero(std::string_view digits) { return digits.size() > 1 && digits.front() == '0'; }

// Digits as a number; values past nine digits come back as one past the
// largest nine-digit number, which no range here reaches.
std::int64_t value_of(std::string_view digits) {
  if (digits.size() > 9) return 1'000'000'000;
  std::int64_t value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  return value;
}

// Splits a line at its tabs into at most `cells.size()` cells; returns how
// many there are in all.
template <std::size_t N>
std::size_t split_cells(std::string_view line, std::array<std::string_view, N>& cells) {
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
  const std::size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  while (!line.empty() && line.back() == '\t') line.remove_suffix(1);
  return line;
}

bool strip_prefix(std::string_view& s, std::string_view prefix) {
  if (s.substr(0, prefix.size()) != prefix) return false;
  s.remove_prefix(prefix.size());
  return true;
}

bool strip_suffix(std::string_view& s, std::string_view suffix) {
  if (s.size() < suffix.size() || s.substr(s.size() - suffix.size()) != suffix) return false;
  s.remove_suffix(suffix.size());
  return true;
}

// A count with its unit, "<digits><unit>", between 1 and `most`.
std::optional<std::uint32_t> count_with_unit(std::string_view cell, std::initializer_list<std::string_view> units,
                                             std::int64_t most) {
  if (std::none_of(units.begin(), units.end(), [&](std::string_view unit) { return strip_suffix(cell, unit); }))
    return std::nullopt;
  if (!all_digits(cell) || leading_zero(cell)) return std::nullopt;
  const std::int64_t value = value_of(cell);
  if (value < 1 || value > most) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// "Audimark <version>", "<rate> Hz", "<n> channel(s)", and from 0.6 on the
// date and time: an error, or none.
std::optional<std::string> read_first_line(std::string_view line, LevelsTable& table) {
  constexpr std::string_view EXPECTED = "expected Audimark, its version, the rate and the channels";
  std::array<std::string_view, 4> cells;
  const std::size_t count = split_cells(line, cells);
  if (count != 3 && count != 4) return std::string(EXPECTED);
  std::string_view version = cells[0];
  if (!strip_prefix(version, "Audimark ")) return std::string(EXPECTED);
  const auto version_char = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
           c == '+' || c == '~';
  };
  if (version.empty() || version.size() > LONGEST_VERSION || !std::all_of(version.begin(), version.end(), version_char))
    return std::string(EXPECTED);
  const std::optional<std::uint32_t> hz = count_with_unit(cells[1], {" Hz"}, 100'000'000);
  const std::optional<std::uint32_t> channels = count_with_unit(cells[2], {" channels", " channel"}, 65535);
  if (!hz || !channels) return std::string(EXPECTED);
  table.version = std::string(version);
  table.rate_hz = *hz;
  table.channels = *channels;
  if (count == 4) {
    table.written = read_local_time(cells[3]);
    if (!table.written) return "expected the date and time as YYYY-MM-DD HH:MM, not " + quoted(cells[3]);
  }
  return std::nullopt;
}

// A level with or without its minus: nothing and the message when it is
// not one.
std::optional<std::int32_t> read_level(std::string_view cell, std::string& error) {
  std::string_view digits = cell;
  strip_prefix(digits, "-");
  if (!all_digits(digits)) {
    error = "level " + quoted(cell) + " is not a whole number";
    return std::nullopt;
  }
  if (leading_zero(digits)) {
    error = "level " + quoted(cell) + " has a leading zero";
    return std::nullopt;
  }
  const std::int64_t db = value_of(digits);
  if (db > MAX_LEVEL_DB) {
    error = "level " + shortened(cell) + " is outside 0-120";
    return std::nullopt;
  }
  return static_cast<std::int32_t>(db);
}

// One ear's cell of a row into the table; the message when it is not one.
std::string read_cell(std::string_view cell, std::size_t e, std::size_t index, LevelsTable& table) {
  if (cell == TABLE_NO_RESULT) return {};
  if (strip_suffix(cell, TABLE_DOUBT_MARK)) table.doubtful[e][index] = true;
  if (strip_prefix(cell, TABLE_NO_RESPONSE)) {
    table.no_response[e][index] = true;
    if (cell.empty()) return {};  // 0.5 wrote no level
    if (!strip_prefix(cell, " ")) return "\"NR\" must stand alone or before a level, after a space";
  }
  std::string error;
  table.level_db[e][index] = read_level(cell, error);
  return error;
}

}  // namespace

std::string_view bounded_text(const char* text) {
  // strnlen stops at the first NUL: it never reads past the string.
  return text == nullptr ? std::string_view() : std::string_view(text, strnlen(text, CLIPBOARD_LIMIT_BYTES + 1));
}

TableRead read_table(std::string_view text) {
  if (text.size() > CLIPBOARD_LIMIT_BYTES) return {std::nullopt, failure(0, "more than 64 kB on the clipboard")};
  // Also what SDL reads from a clipboard holding no text, or (on X11) more
  // than one transfer of it.
  if (text.empty()) return {std::nullopt, failure(0, "no text on the clipboard")};
  if (std::string error = bad_bytes(text); !error.empty()) return {std::nullopt, std::move(error)};

  LevelsTable table;
  std::string_view rest = text;
  if (const std::optional<std::string> error = read_first_line(next_line(rest), table)) return {std::nullopt, failure(1, *error)};
  if (const std::string_view header = next_line(rest);
      header != levels_header() && header != LEVELS_HEADER_0_5 && header != LEVELS_HEADER_0_4)
    return {std::nullopt, failure(2, "expected the header Frequency (Hz), Both, Left, Right")};

  std::array<bool, FREQUENCY_COUNT> seen{};
  for (std::size_t number = 3; !rest.empty(); ++number) {
    const std::string_view line = next_line(rest);
    if (line.empty()) continue;  // an empty row, between the rows or after them
    std::array<std::string_view, COLUMNS> cells;
    if (const std::size_t count = split_cells(line, cells); count != COLUMNS)
      return {std::nullopt, failure(number, std::to_string(count) + (count == 1 ? " column" : " columns") +
                                                " instead of " + std::to_string(COLUMNS))};
    if (!all_digits(cells[0]))
      return {std::nullopt, failure(number, "frequency " + quoted(cells[0]) + " is not a whole number")};
    if (leading_zero(cells[0]))
      return {std::nullopt, failure(number, "frequency " + quoted(cells[0]) + " has a leading zero")};
    const auto at = std::find(TEST_FREQUENCIES_HZ.begin(), TEST_FREQUENCIES_HZ.end(), value_of(cells[0]));
    if (at == TEST_FREQUENCIES_HZ.end())
      return {std::nullopt, failure(number, shortened(cells[0]) + " Hz is not one of the 33 test frequencies")};
    const auto index = static_cast<std::size_t>(at - TEST_FREQUENCIES_HZ.begin());
    if (seen[index]) return {std::nullopt, failure(number, std::to_string(*at) + " Hz is given twice")};
    seen[index] = true;
    for (std::size_t e = 0; e < EAR_COUNT; ++e)
      if (std::string error = read_cell(cells[1 + e], e, index, table); !error.empty())
        return {std::nullopt, failure(number, error)};
  }
  for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i)
    if (!seen[i])
      return {std::nullopt, failure(0, "no line for " + std::to_string(TEST_FREQUENCIES_HZ[i]) + " Hz")};
  return {std::move(table), {}};
}

}  // namespace audimark
