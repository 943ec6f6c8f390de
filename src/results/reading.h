// The reading: what the results say, in plain words, line by line, each
// with the ears and frequencies it rests on and a tone the window colours
// it by. From today's levels and, once one is pasted, an earlier table.
// Plain functions of their arguments; the age comes in, no clock is read.
//
// The rules (audiometry.md, "Reading a result without calibration"):
// - The ears differ when Left and Right are EARS_DIFFER_DB or more apart
//   at EARS_DIFFER_FREQUENCIES or more frequencies: the first definition
//   of an asymmetry worth an examination that the Laryngoscope's TRIO Best
//   Practice review (Durakovic et al. 2019) lists. Nothing is said until
//   both ears have results at two frequencies or more.
// - Against an earlier table, ear by ear: worse (or better) by
//   SIGNIFICANT_SHIFT_DB or more at SHIFT_FREQUENCIES or more adjacent
//   frequencies, adjacent among those that compare in that ear. Within
//   SUDDEN_LOSS_MINUTES of the earlier table, SUDDEN_LOSS_DB or more worse
//   at SUDDEN_LOSS_FREQUENCIES adjacent frequencies is a sudden hearing loss,
//   an emergency (AAO-HNS guideline, 2019); where the earlier table's age is
//   not known the line says what it would mean within 3 days.
// - When neither holds: that the ears agree within EARS_DIFFER_DB (no word
//   of "normal": these are not hearing levels), and what the numbers are.
// No response counts as far as it tells: heard at -50 in one ear and no
// response at -20 in the other are at least 30 dB apart; no response in
// both tells nothing, and that frequency is left out. A doubtful level
// (either side's) never makes a sure line: a finding that needs one is said
// as a possibility, in the neutral tone, naming the doubtful frequencies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "results/comparison.h"

namespace audimark {

inline constexpr std::int32_t EARS_DIFFER_DB = 15;
inline constexpr std::size_t EARS_DIFFER_FREQUENCIES = 2;
inline constexpr std::size_t SHIFT_FREQUENCIES = 2;
inline constexpr std::int32_t SUDDEN_LOSS_DB = 30;
inline constexpr std::size_t SUDDEN_LOSS_FREQUENCIES = 3;
inline constexpr std::int64_t SUDDEN_LOSS_MINUTES = 3 * 24 * 60;

// How the window colours a line.
enum class ReadingTone : std::uint8_t { Neutral, Better, Worse, Urgent };

struct ReadingLine {
  ReadingTone tone = ReadingTone::Neutral;
  std::string text;
  std::vector<Ear> ears;             // the ears it rests on
  std::vector<std::size_t> indices;  // the frequencies, into TEST_FREQUENCIES_HZ
  bool operator==(const ReadingLine&) const = default;
};

// An earlier table and how long before now it was copied, where it says.
struct EarlierCheck {
  const LevelsTable& table;
  std::optional<std::int64_t> age_minutes;
};

// The lines, the most pressing first: emergencies, the ears' difference or
// agreement, then changes since the earlier check, or, where no level moved
// by SIGNIFICANT_SHIFT_DB at all, that none did.
std::vector<ReadingLine> read_results(const Results& today, const std::optional<EarlierCheck>& earlier);

// "2000 Hz", "2000 and 4000 Hz", "500, 2000 and 4000 Hz".
std::string frequencies_words(const std::vector<std::size_t>& indices);

}  // namespace audimark
