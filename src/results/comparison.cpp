/*
 * Matches thresholds by frequency and turns the matches into shifts and their wording. Both
 * comparisons go through one template, which takes a lookup by frequency index for each side, so
 * they share the rule on what counts as comparable. The shifts are built on the then-and-now
 * pairs, where the first threshold is the earlier one and the second is today's.
 */
#include "results/comparison.h"

namespace audimark {

namespace {

template <class FirstOf, class SecondOf>
std::vector<ThresholdPair> pairs(FirstOf first_of, SecondOf second_of) {
  std::vector<ThresholdPair> found;
  for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) {
    const std::optional<Threshold> first = first_of(i), second = second_of(i);
    // A single no response still bounds the difference, so that pair stays: no response at 20
    // against heard at 50 means at least 30 dB.
    if (!first || !second || (first->no_response && second->no_response)) continue;
    found.push_back({i, *first, *second});
  }
  return found;
}

}  // namespace

std::vector<ThresholdPair> left_and_right(const Results& today) {
  return pairs([&](std::size_t i) { return threshold(today, Ear::Left, i); },
               [&](std::size_t i) { return threshold(today, Ear::Right, i); });
}

std::vector<ThresholdPair> then_and_now(const LevelsTable& earlier, const Results& today, Ear ear) {
  return pairs([&](std::size_t i) { return threshold(earlier, ear, i); },
               [&](std::size_t i) { return threshold(today, ear, i); });
}

std::vector<Shift> shifts(const LevelsTable& earlier, const Results& today) {
  std::vector<Shift> found;
  for (const Ear ear : {Ear::Left, Ear::Right, Ear::Both})
    for (const ThresholdPair& p : then_and_now(earlier, today, ear)) {
      const bool at_least = p.first.no_response || p.second.no_response;
      // Earlier 50 and today 35 give 50 - 35 = 15 dB worse. The opposite direction is then -15, or
      // nothing beside a no response, so a pair yields one shift at most.
      if (const auto worse = p.second_worse_by(); worse && *worse >= SIGNIFICANT_SHIFT_DB)
        found.push_back({ear, p.index, *worse, at_least, p.doubtful()});
      else if (const auto better = p.second_better_by(); better && *better >= SIGNIFICANT_SHIFT_DB)
        found.push_back({ear, p.index, -*better, at_least, p.doubtful()});
    }
  return found;
}

std::string shift_line(const Shift& s) {
  // The sign only picks the word; the size is printed without it.
  const std::int32_t size = s.worse_db < 0 ? -s.worse_db : s.worse_db;
  return std::string(ear_name(s.ear)) + " " + std::to_string(TEST_FREQUENCIES_HZ[s.index]) + " Hz: " +
         (s.at_least ? "at least " : "") + std::to_string(size) + " dB " + (s.worse_db > 0 ? "worse" : "better") +
         " than earlier" + (s.doubtful ? " (doubtful)" : "");
}

}  // namespace audimark
