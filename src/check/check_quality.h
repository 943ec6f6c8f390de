// How far a guided check's answers can be trusted, from the indicators
// automated audiometry uses: presses after silent trials, presses between
// tones, how soon presses follow a tone, and how well the 1 kHz retest
// agrees with the first 1 kHz result. Plain functions of their arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tone/audio_state.h"

namespace audimark {

enum class Quality : std::uint8_t { Good, Fair, Poor };

// The 1 kHz results of one ear: the first and the retest.
struct RetestPair {
  Ear ear = Ear::Both;
  std::int32_t first_db = 0;
  bool first_no_response = false;
  std::int32_t retest_db = 0;
  bool retest_no_response = false;
};

// What the check counted.
struct QualityCounts {
  int catch_trials = 0;  // silent trials whose answer window closed
  int false_alarms = 0;  // of those, the ones pressed after
  int tones = 0;         // tones whose answer window closed
  int presses_between = 0;  // presses with no answer window open
  // From each tone reaching the ear to the press that answered it.
  std::vector<double> response_seconds;
  std::vector<RetestPair> retests;
  // The microphone watched the room; tones it found made in noise, each
  // played again.
  bool room_watched = false;
  int noisy_repeats = 0;
};

struct QualityVerdict {
  Quality quality = Quality::Good;
  // One sentence per indicator that is not good, or one that says why all
  // are; none when there was nothing to judge.
  std::vector<std::string> reasons;
};

// The retest within this agrees; up to FAIR_RETEST_DB it is fair.
inline constexpr std::int32_t RETEST_TOLERANCE_DB = 5;
inline constexpr std::int32_t FAIR_RETEST_DB = 10;
// Presses after silent trials: up to this share is good, up to the next fair.
inline constexpr double GOOD_FALSE_ALARM_RATE = 0.15;
inline constexpr double FAIR_FALSE_ALARM_RATE = 0.3;
// Presses between tones, per tone.
inline constexpr double GOOD_PRESSES_BETWEEN_RATE = 0.1;
inline constexpr double FAIR_PRESSES_BETWEEN_RATE = 0.25;
// Tones played again for noise, per tone: up to this share the room was
// quiet enough; beyond it, noise the watch did not catch may have masked
// other tones too.
inline constexpr double GOOD_NOISY_REPEATS_RATE = 0.1;
// A median time from a tone to its press shorter than this is quicker than
// a faint tone is noticed.
inline constexpr double QUICKEST_MEDIAN_RESPONSE_SECONDS = 0.2;

QualityVerdict judge_quality(const QualityCounts& counts);

// "good", "fair", "poor".
const char* quality_word(Quality quality);

// "-35 dB", or "no response".
std::string level_words(std::int32_t level_db, bool no_response);

// Whether a retest pair differs by more than RETEST_TOLERANCE_DB (or one of
// them is no response and the other not).
bool retest_differs(const RetestPair& pair);

}  // namespace audimark
