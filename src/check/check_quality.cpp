/*
 * Turns a check's counts into a verdict. Each indicator with something to judge gets its own grade
 * and the verdict keeps the worst, so a good one never makes up for a poor one. Sentences for
 * indicators below good become the reasons; some of those for good ones are held back and used
 * only when no reason turns up.
 */
#include "check/check_quality.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace audimark {

namespace {

// Fewer silent trials than this say little either way.
constexpr int LEAST_CATCH_TRIALS = 3;
constexpr int LEAST_RESPONSES = 5;

// Relies on the enumerators standing in order from Good to Poor.
Quality worse(Quality a, Quality b) { return a > b ? a : b; }

Quality by_rate(double rate, double good, double fair) {
  return rate <= good ? Quality::Good : rate <= fair ? Quality::Fair : Quality::Poor;
}

// " in the left ear"; nothing for both.
std::string in_ear_words(Ear ear) { return ear == Ear::Both ? "" : std::string(" in the ") + ear_words(ear); }

}  // namespace

const char* quality_word(Quality quality) {
  return quality == Quality::Good ? "good" : quality == Quality::Fair ? "fair" : "poor";
}

std::string level_words(std::int32_t level_db, bool no_response) {
  return no_response ? std::string("no response") : "-" + std::to_string(level_db) + " dB";
}

bool retest_differs(const RetestPair& p) {
  if (p.first_no_response || p.retest_no_response) return p.first_no_response != p.retest_no_response;
  return std::abs(p.first_db - p.retest_db) > RETEST_TOLERANCE_DB;
}

QualityVerdict judge_quality(const QualityCounts& c) {
  QualityVerdict v;
  std::vector<std::string> fine;
  char text[256];

  if (c.catch_trials > 0) {
    const double rate = static_cast<double>(c.false_alarms) / c.catch_trials;
    // One press after two silent trials is a rate of 0.5 yet stays good, as two trials prove
    // little. One of six, 0.17, is fair, and two of six, 0.33, is poor.
    const Quality q = c.catch_trials < LEAST_CATCH_TRIALS && c.false_alarms < LEAST_CATCH_TRIALS
                          ? Quality::Good
                          : by_rate(rate, GOOD_FALSE_ALARM_RATE, FAIR_FALSE_ALARM_RATE);
    std::snprintf(text, sizeof text, "you pressed after %d of %d silent trials", c.false_alarms, c.catch_trials);
    (q == Quality::Good ? fine : v.reasons).push_back(text);
    v.quality = worse(v.quality, q);
  }
  if (c.tones > 0) {
    const double rate = static_cast<double>(c.presses_between) / c.tones;
    const Quality q = by_rate(rate, GOOD_PRESSES_BETWEEN_RATE, FAIR_PRESSES_BETWEEN_RATE);
    if (q != Quality::Good) {
      std::snprintf(text, sizeof text, "you pressed %d times between tones, over %d tones", c.presses_between, c.tones);
      v.reasons.push_back(text);
    }
    v.quality = worse(v.quality, q);
  }
  // The limit below is a product, so there is no division when no tone has been counted. With 20
  // tones, two repeats are good and three are fair.
  if (c.room_watched && c.noisy_repeats > 0) {
    // The voided tones themselves count for nothing, so a noisy room
    // alone leaves the results fair, never poor.
    const Quality q = c.noisy_repeats <= GOOD_NOISY_REPEATS_RATE * c.tones ? Quality::Good : Quality::Fair;
    std::snprintf(text, sizeof text, "the room got loud during %d %s, each played again", c.noisy_repeats,
                  c.noisy_repeats == 1 ? "tone" : "tones");
    (q == Quality::Good ? fine : v.reasons).push_back(text);
    v.quality = worse(v.quality, q);
  }
  if (static_cast<int>(c.response_seconds.size()) >= LEAST_RESPONSES) {
    std::vector<double> sorted = c.response_seconds;
    // nth_element reorders its input, hence the copy. For an even count this takes the upper of
    // the middle two: the fourth smallest of six.
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    if (median < QUICKEST_MEDIAN_RESPONSE_SECONDS) {
      std::snprintf(text, sizeof text,
                    "your presses came %.2f s after a tone began (the median), sooner than a faint tone is noticed",
                    median);
      v.reasons.push_back(text);
      // Quick presses alone go no lower than fair, while a Poor from an earlier indicator stands.
      v.quality = worse(v.quality, Quality::Fair);
    }
  }
  for (const RetestPair& p : c.retests) {
    const std::string first = level_words(p.first_db, p.first_no_response);
    const std::string retest = level_words(p.retest_db, p.retest_no_response);
    Quality q = Quality::Good;
    // Levels count only when both tests got a response: 5 apart is good, 35 against 42 is 7 apart
    // and fair, 11 apart is poor. A response against none is poor whatever the levels, and two
    // without a response agree.
    if (p.first_no_response != p.retest_no_response) q = Quality::Poor;
    else if (!p.first_no_response) {
      const std::int32_t apart = std::abs(p.first_db - p.retest_db);
      q = apart <= RETEST_TOLERANCE_DB ? Quality::Good : apart <= FAIR_RETEST_DB ? Quality::Fair : Quality::Poor;
    }
    std::snprintf(text, sizeof text, "the 1000 Hz retest%s (%s) %s the first result (%s)", in_ear_words(p.ear).c_str(),
                  retest.c_str(), q == Quality::Good ? "agrees with" : "differs from", first.c_str());
    (q == Quality::Good ? fine : v.reasons).push_back(text);
    v.quality = worse(v.quality, q);
  }
  if (v.reasons.empty()) v.reasons = fine;
  return v;
}

}  // namespace audimark
