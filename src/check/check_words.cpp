/*
 * Builds the window's sentences from a Check without changing it. The progress line depends on the
 * stage, the position in the order and an estimate that rests on times stored with the results.
 * The summary joins fixed sentences with optional ones, and on each call it judges the quality and
 * pairs the retests anew, so it reflects the counts at that moment.
 */
#include "check/check_words.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace audimark {

std::string ears_words(const std::vector<Ear>& ears) {
  if (ears.size() == 2) {
    // "right then left ear": the first ear's words without their " ear".
    const std::string first = ear_words(ears[0]);
    return first.substr(0, first.find(' ')) + " then " + ear_words(ears[1]);
  }
  return ear_words(ears.empty() ? Ear::Both : ears.front());
}

std::string duration_words(double seconds) {
  // Rounding before the split keeps 59.6 s from reading "60 s": it becomes 60 and then "1 min 0
  // s". Negative spans count as zero.
  const long s = std::lround(std::max(seconds, 0.0));
  char text[32];
  if (s >= 60)
    std::snprintf(text, sizeof text, "%ld min %ld s", s / 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld s", s);
  return text;
}

// Three results in 90 s give 30 s each, so six frequencies left make 180 s. The frequency under
// way counts as a whole one.
double seconds_left(const Check& c) {
  // Up to the last result, so that the figure holds still between results.
  const double per_frequency =
      c.results.empty() ? SECONDS_PER_FREQUENCY_GUESS
                        : (c.last_result_at - c.thresholds_started) / static_cast<double>(c.results.size());
  return per_frequency * static_cast<double>(frequencies_left(c));
}

std::string progress_line(const Check& c) {
  if (c.stage == CheckStage::Headphones) return "Headphone check: which side did the tone play in? Left or Right.";
  // A finished check has its position at the end of the order, so this must return before a
  // frequency is looked up.
  if (c.done()) return "Done.";
  const std::size_t index = c.frequency_index();
  // A column is a retest when it already stands earlier in the order. The search stops short of
  // the current position, which would otherwise match itself.
  const bool retest = std::find(c.order.begin(), c.order.begin() + static_cast<long>(c.position), index) !=
                      c.order.begin() + static_cast<long>(c.position);
  const double left = seconds_left(c);
  char text[160];
  // 30 s rounds up to one minute, while 29 s rounds to zero and reads as less than a minute.
  const long minutes = std::lround(left / 60.0);
  const std::string time = minutes >= 1 ? "About " + std::to_string(minutes) + " min left." : "Less than a minute left.";
  std::snprintf(text, sizeof text, "%d Hz%s, %zu of %zu, %s. %s", TEST_FREQUENCIES_HZ[index], retest ? " (retest)" : "",
                c.position + 1, c.order.size(), ear_words(c.ear), time.c_str());
  return text;
}

std::string summary_text(const Check& c, double now, bool stopped) {
  char text[256];
  const std::string ears = ears_words(c.ears);
  if (stopped)
    std::snprintf(text, sizeof text, "Guided check stopped, %s: %zu frequencies found and kept. ", ears.c_str(),
                  c.results.size());
  else
    std::snprintf(text, sizeof text, "Guided check done, %s: %zu frequencies. ", ears.c_str(), c.results.size());
  std::string summary = text;
  // The buffer can be used again because `summary` holds a copy of the first sentence. A stopped
  // check has no finishing time, so its span runs to `now`.
  std::snprintf(text, sizeof text, "Presses between tones: %d. Time taken: %s.", c.counts.presses_between,
                duration_words((stopped ? now : c.finished_at) - c.started).c_str());
  summary += text;
  if (c.counts.room_watched) summary += " Tones repeated for noise: " + std::to_string(c.counts.noisy_repeats) + ".";

  const QualityVerdict verdict = check_quality(c);
  if (!verdict.reasons.empty()) {
    summary += "\nHow far the answers can be trusted: ";
    summary += quality_word(verdict.quality);
    // Two reasons read "fair: first; second", with the full stop added after the loop.
    for (std::size_t k = 0; k < verdict.reasons.size(); ++k) summary += (k == 0 ? ": " : "; ") + verdict.reasons[k];
    summary += '.';
  }
  for (const RetestPair& pair : retest_pairs(c)) {
    if (!retest_differs(pair)) continue;
    // "By more than 5 dB" says nothing when one of the two is no response.
    const std::string by = pair.first_no_response || pair.retest_no_response
                               ? ""
                               : " by more than " + std::to_string(RETEST_TOLERANCE_DB) + " dB";
    summary += "\nThe 1000 Hz retest (" + level_words(pair.retest_db, pair.retest_no_response) +
               ") differs from the first result (" + level_words(pair.first_db, pair.first_no_response) + ")" + by +
               ": a headphone may have moved, or the room may be noisy. The retest's value stands.";
  }
  const auto doubtful = std::count_if(c.results.begin(), c.results.end(), [](const CheckResult& r) { return r.doubtful(); });
  if (doubtful > 0)
    summary += "\n" + std::to_string(doubtful) + (doubtful == 1 ? " result is" : " results are") +
               " doubtful: drawn faded on the chart and marked \"?\" in the copied table.";
  return summary;
}

}  // namespace audimark
