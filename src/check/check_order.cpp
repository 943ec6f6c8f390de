/*
 * Plans a guided check's route: one function lays out the visiting order, one picks the level a
 * search starts from, and one may add a column once a result is in. Levels count decibels
 * downwards, so a larger number is quieter and "louder" is a subtraction. Results must come in the
 * order they were found, because the latest at a frequency wins and a retest thus replaces the
 * first result.
 */
#include "check/check_order.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace audimark {

namespace {

constexpr std::int32_t RETEST_HZ = 1000;
constexpr std::array<std::int32_t, 7> OCTAVES_HZ = {125, 250, 500, 1000, 2000, 4000, 8000};

// Octave pairs and the column nearest the frequency between them.
struct Split {
  std::int32_t low_hz, high_hz, between_hz;
};
// Each frequency here must be a column of TEST_FREQUENCIES_HZ, because column_between passes
// column_of's answer on unchecked.
constexpr std::array<Split, 4> SPLITS = {{{500, 1000, 800}, {1000, 2000, 1600}, {2000, 4000, 3150}, {4000, 8000, 6300}}};

// The latest result at a column.
const FoundLevel* latest_at(const std::vector<FoundLevel>& found, std::size_t index) {
  for (auto it = found.rbegin(); it != found.rend(); ++it)
    if (it->index == index) return &*it;
  return nullptr;
}

}  // namespace

std::size_t column_of(std::int32_t hz) {
  return static_cast<std::size_t>(std::find(TEST_FREQUENCIES_HZ.begin(), TEST_FREQUENCIES_HZ.end(), hz) -
                                  TEST_FREQUENCIES_HZ.begin());
}

std::vector<std::size_t> check_order(bool all_columns, const std::function<bool(std::size_t)>& playable) {
  std::vector<std::size_t> up, down;
  std::size_t retest = FREQUENCY_COUNT;
  for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) {
    const std::int32_t hz = TEST_FREQUENCIES_HZ[i];
    if (!playable(i)) continue;
    if (!all_columns && std::find(OCTAVES_HZ.begin(), OCTAVES_HZ.end(), hz) == OCTAVES_HZ.end()) continue;
    // 1000 Hz also goes into `up`, so with the default octaves all playable the order is 1000,
    // 2000, 4000, 8000, 1000, 500, 250, 125. Both runs rely on the table rising in frequency.
    if (hz == RETEST_HZ) retest = i;
    (hz >= RETEST_HZ ? up : down).push_back(i);
  }
  std::vector<std::size_t> order = up;
  if (retest != FREQUENCY_COUNT) order.push_back(retest);
  order.insert(order.end(), down.rbegin(), down.rend());
  return order;
}

std::int32_t start_level(std::size_t index, const std::vector<FoundLevel>& found, std::int32_t first_db,
                         std::int32_t loudest_db) {
  const FoundLevel* nearest = nullptr;
  double nearest_octaves = 0.0;
  for (const FoundLevel& f : found) {
    // Distance is a ratio, so 500 and 2000 Hz are equally near 1000 Hz.
    const double octaves = std::fabs(std::log2(static_cast<double>(TEST_FREQUENCIES_HZ[f.index]) /
                                               TEST_FREQUENCIES_HZ[index]));
    if (nearest == nullptr || octaves <= nearest_octaves) nearest = &f, nearest_octaves = octaves;
  }
  // A neighbour found at 35 starts the search at 25; one found at 5 would give -5, which the clamp
  // raises to Loudest.
  std::int32_t start = first_db;
  if (nearest != nullptr)
    start = nearest->no_response ? loudest_db : nearest->level_db - START_ABOVE_NEIGHBOUR_DB;
  return std::clamp(start, loudest_db, MAX_LEVEL_DB);
}

std::optional<std::size_t> column_between(std::size_t just_found, const std::vector<FoundLevel>& found,
                                          const std::vector<std::size_t>& order,
                                          const std::function<bool(std::size_t)>& playable) {
  const std::int32_t hz = TEST_FREQUENCIES_HZ[just_found];
  for (const Split& split : SPLITS) {
    if (hz != split.low_hz && hz != split.high_hz) continue;
    const FoundLevel* low = latest_at(found, column_of(split.low_hz));
    const FoundLevel* high = latest_at(found, column_of(split.high_hz));
    // 1000 Hz at 30 and 2000 Hz at 55 are 25 apart, so 1600 Hz qualifies. 1000 Hz belongs to two
    // pairs, and a pair that yields nothing lets the loop try the other.
    if (low == nullptr || high == nullptr || std::abs(low->level_db - high->level_db) < SPLIT_OCTAVE_DB) continue;
    const std::size_t between = column_of(split.between_hz);
    if (playable(between) && std::find(order.begin(), order.end(), between) == order.end()) return between;
  }
  return std::nullopt;
}

}  // namespace audimark
