// An earlier check's levels, read back from the table that "Copy levels"
// puts on the clipboard, and how today's levels differ from them. Plain
// functions of their arguments, with no ImGui and no SDL, so that the
// parser can be tested and fuzzed on its own. The clipboard is outside
// input: the parser reads at most CLIPBOARD_LIMIT_BYTES and allocates
// nothing in proportion to the text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tone/audio_state.h"

namespace audimark {

// The longest table is about 1 kB; anything far longer is not one.
inline constexpr std::size_t CLIPBOARD_LIMIT_BYTES = 64 * 1024;
// Beyond the usual test-retest spread of about 5 dB: a shift this large is
// taken as real.
inline constexpr std::int32_t SIGNIFICANT_SHIFT_DB = 10;

// The header line as "Copy levels" writes it; 0.4.0 wrote the older one.
inline constexpr std::string_view LEVELS_HEADER =
    "Frequency (Hz)\tBoth (dB below full scale)\tLeft (dB below full scale)\tRight (dB below full scale)";
inline constexpr std::string_view LEVELS_HEADER_0_4 = "Frequency (Hz)\tBoth (dB)\tLeft (dB)\tRight (dB)";

using EarTable = std::array<std::array<bool, FREQUENCY_COUNT>, EAR_COUNT>;
using EarLevels = std::array<std::array<std::int32_t, FREQUENCY_COUNT>, EAR_COUNT>;

struct EarlierLevels {
  std::string version;  // of the Audimark that wrote the table
  std::uint32_t rate_hz = 0;
  std::uint32_t channels = 0;
  // Per ear (Both, Left, Right) and frequency: the level in dB below full
  // scale, where the table has one ("-" and "NR" have none).
  std::array<std::array<std::optional<std::int32_t>, FREQUENCY_COUNT>, EAR_COUNT> level_db{};
  EarTable no_response{};  // the "NR" cells
  EarTable doubtful{};     // cells marked "?" after the level or "NR"
  bool operator==(const EarlierLevels&) const = default;
};

// Either the levels or a one-line message that says what is wrong and where.
struct EarlierParse {
  std::optional<EarlierLevels> levels;
  std::string error;
};

// Reads a table as "Copy levels" writes it, also with CRLF line ends,
// without the final line end, and as a spreadsheet copies it back (empty
// cells padding a row at its end, empty lines at the end).
EarlierParse parse_earlier(std::string_view text);

// A C string from the clipboard, looked at no further than one byte past
// the limit, so that a longer one is known to be too long.
std::string_view bounded_text(const char* text);

// Where today's level and the earlier one both exist and differ by at least
// SIGNIFICANT_SHIFT_DB.
struct LevelDifference {
  Ear ear;
  std::size_t index;       // into TEST_FREQUENCIES_HZ
  std::int32_t louder_db;  // how much louder today's level is; negative when quieter
  bool operator==(const LevelDifference&) const = default;
};
// Ear by ear (Left, Right, Both), each in frequency order. A level counts
// today where it is set and is not "no response".
std::vector<LevelDifference> level_differences(const EarlierLevels& earlier, const EarLevels& today_db,
                                               const EarTable& today_set, const EarTable& today_no_response);
// "Left 4000 Hz: heard 15 dB louder than earlier".
std::string difference_line(const LevelDifference& difference);

}  // namespace audimark
