// One frequency's threshold in one ear by the modified Hughson-Westlake
// method: where each presentation goes after the listener's answer to the
// last, and when the answers settle on a threshold. Plain state; no clock,
// no randomness.
//
// Levels are whole dB of attenuation below full scale: a larger number is
// quieter. Nothing goes louder than the Loudest setting.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "tone/audio_state.h"

namespace audimark {

inline constexpr std::int32_t HEARD_STEP_DB = 10;  // quieter after a response
inline constexpr std::int32_t MISSED_STEP_DB = 5;  // louder after a miss
// Until the first response: louder by this after the first miss, then by
// the second after each later one.
inline constexpr std::int32_t FIRST_MISS_STEP_DB = 20;
inline constexpr std::int32_t LATER_MISS_STEP_DB = 10;
// Ascending presentations at a level that count: 2 responses in up to the
// first 3 set the threshold; after 3 with fewer, 3 in up to 5 (ISO 8253-1).
inline constexpr std::uint8_t FIRST_COUNT = 3;
inline constexpr std::uint8_t FIRST_NEEDED = 2;
inline constexpr std::uint8_t LAST_COUNT = 5;
inline constexpr std::uint8_t LAST_NEEDED = 3;
// Misses at the Loudest level that make a frequency "no response".
inline constexpr int MISSES_AT_LOUDEST = 2;

// How the ascending presentations at one level went.
struct Tally {
  std::uint8_t presented = 0;  // at most LAST_COUNT count
  std::uint8_t heard = 0;
  bool ever_heard = false;  // at any presentation, counted or not
};

struct ThresholdSearch {
  std::int32_t loudest_db = 0;
  std::int32_t level_db = 0;  // of the next presentation
  // Presentations this search may make before it settles for its best
  // estimate.
  int cap = 0;
  int presented = 0;
  // No response yet: misses step up in large steps and nothing counts.
  bool familiarising = true;
  int familiar_misses = 0;
  // The presentation at level_db follows a miss: it counts.
  bool ascending = false;
  int misses_at_loudest = 0;
  std::array<Tally, MAX_LEVEL_DB + 1> tallies{};
};

struct SearchOutcome {
  std::int32_t level_db = 0;  // the threshold, or the Loudest level with no response
  bool no_response = false;
  bool capped = false;  // the cap ended it: the best estimate so far
};

// A search that starts at `start_db` (never louder than `loudest_db`) and
// makes at most `cap` presentations.
ThresholdSearch start_search(std::int32_t start_db, std::int32_t loudest_db, int cap);

// The answer to the presentation at s.level_db: the outcome once there is
// one, otherwise s.level_db is where the next presentation goes.
std::optional<SearchOutcome> answer(ThresholdSearch& s, bool heard);

// The quietest level heard on at least half of its counted presentations;
// else the quietest heard at all; else no response at Loudest.
SearchOutcome best_estimate(const ThresholdSearch& s);

}  // namespace audimark
