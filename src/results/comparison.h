// Today's results beside each other and beside an earlier table: which
// frequencies compare, and by how much a level moved. Plain functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "results/levels.h"
#include "results/levels_table.h"

namespace audimark {

// Beyond the usual test-retest spread of about 5 dB: a shift this large is
// taken as real (audiometry.md, "What a difference means").
inline constexpr std::int32_t SIGNIFICANT_SHIFT_DB = 10;

// Two thresholds at one frequency: two ears, or then and now.
struct ThresholdPair {
  std::size_t index;  // into TEST_FREQUENCIES_HZ
  Threshold first, second;
  bool doubtful() const { return first.doubtful || second.doubtful; }
  // How much worse the second is than the first at least (it needs that
  // much louder a tone), and how much better; nothing where the marks leave
  // it open.
  std::optional<std::int32_t> second_worse_by() const { return quieter_by_at_least(first, second); }
  std::optional<std::int32_t> second_better_by() const { return quieter_by_at_least(second, first); }
};

// The frequencies where both have a threshold, in frequency order; where
// both are no response nothing is known of either, and the frequency is
// left out.
std::vector<ThresholdPair> left_and_right(const Results& today);
std::vector<ThresholdPair> then_and_now(const LevelsTable& earlier, const Results& today, Ear ear);

// One frequency whose level moved by SIGNIFICANT_SHIFT_DB or more since the
// earlier table.
struct Shift {
  Ear ear;
  std::size_t index;      // into TEST_FREQUENCIES_HZ
  std::int32_t worse_db;  // today needs this much louder a tone; negative when better
  bool at_least;          // a no response makes it a least amount
  bool doubtful;          // one of the two levels is doubtful
  bool operator==(const Shift&) const = default;
};
// Ear by ear (Left, Right, Both), each in frequency order.
std::vector<Shift> shifts(const LevelsTable& earlier, const Results& today);
// "Left 4000 Hz: 15 dB worse than earlier", "Right 250 Hz: at least 20 dB
// better than earlier (doubtful)".
std::string shift_line(const Shift& shift);

}  // namespace audimark
