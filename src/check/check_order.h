// Which frequencies a guided check visits, in what order, and where each
// one starts. Plain functions of their arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tone/audio_state.h"

namespace audimark {

// Where an ear's first frequency starts, unless Loudest is quieter: clearly
// audible to most.
inline constexpr std::int32_t CHECK_START_DB = 40;
// Each later frequency starts this much louder than the threshold found
// nearest to it.
inline constexpr std::int32_t START_ABOVE_NEIGHBOUR_DB = 10;
// Octave neighbours this far apart get the column between them.
inline constexpr std::int32_t SPLIT_OCTAVE_DB = 20;

// The frequencies in the order they are checked: 1 kHz, upwards, 1 kHz
// again (the retest), downwards. By default the octaves 125 Hz to 8 kHz;
// with all_columns every column. Only columns for which `playable` holds.
std::vector<std::size_t> check_order(bool all_columns, const std::function<bool(std::size_t)>& playable);

// A threshold found so far in the ear being checked.
struct FoundLevel {
  std::size_t index = 0;  // into TEST_FREQUENCIES_HZ
  std::int32_t level_db = 0;
  bool no_response = false;
};

// Where the search at column `index` starts: 10 dB louder than the result
// nearest in frequency (the latest of equally near ones; no response there
// means Loudest), or `first_db` when there is none; never louder than
// Loudest.
std::int32_t start_level(std::size_t index, const std::vector<FoundLevel>& found, std::int32_t first_db,
                         std::int32_t loudest_db);

// The column between two octaves (1600 for 1000 and 2000 Hz, the nearest
// to 1500; 800 for 500 and 1000; 3150 for 2000 and 4000; 6300 for 4000 and
// 8000) to check next, now that `just_found` has its threshold: when it and
// an octave neighbour already found differ by SPLIT_OCTAVE_DB or more, the
// column between them is playable and not yet in `order`.
std::optional<std::size_t> column_between(std::size_t just_found, const std::vector<FoundLevel>& found,
                                          const std::vector<std::size_t>& order,
                                          const std::function<bool(std::size_t)>& playable);

// The column of `hz`; FREQUENCY_COUNT when it is none.
std::size_t column_of(std::int32_t hz);

}  // namespace audimark
