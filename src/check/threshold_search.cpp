/*
 * Runs one search answer by answer until it yields an outcome. start_search fixes the range;
 * answer then tallies each response, tests for an end and otherwise moves level_db. The state all
 * lives in the caller's ThresholdSearch, so each answer must belong to the presentation at the
 * current level_db.
 */
#include "check/threshold_search.h"

#include <algorithm>

namespace audimark {

namespace {

bool settled(const Tally& t) {
  // Two heard out of four does not settle; a third response is then needed.
  return (t.presented <= FIRST_COUNT && t.heard >= FIRST_NEEDED) || t.heard >= LAST_NEEDED;
}

// Five counted with fewer than three heard: this level can no longer be the
// threshold, and an ascent that stopped at it would only ever come back.
bool spent(const Tally& t) { return t.presented >= LAST_COUNT && t.heard < LAST_NEEDED; }

Tally& tally_at(ThresholdSearch& s, std::int32_t level) { return s.tallies[static_cast<std::size_t>(level)]; }

}  // namespace

ThresholdSearch start_search(std::int32_t start_db, std::int32_t loudest_db, int cap) {
  ThresholdSearch s;
  // Clamped first, as it is the lower bound for the start level.
  s.loudest_db = std::clamp(loudest_db, 0, MAX_LEVEL_DB);
  s.level_db = std::clamp(start_db, s.loudest_db, MAX_LEVEL_DB);
  s.cap = cap;
  return s;
}

std::optional<SearchOutcome> answer(ThresholdSearch& s, bool heard) {
  const std::int32_t level = s.level_db;
  ++s.presented;
  Tally& here = tally_at(s, level);
  here.ever_heard |= heard;

  if (s.ascending && here.presented < LAST_COUNT) {
    ++here.presented;
    if (heard) ++here.heard;
    if (heard && settled(here)) return SearchOutcome{level, false, false};
  }
  if (heard && level >= MAX_LEVEL_DB) return SearchOutcome{level, false, false};
  // These misses add up over the whole search; a response in between does not reset them.
  if (!heard && level == s.loudest_db && ++s.misses_at_loudest >= MISSES_AT_LOUDEST)
    return SearchOutcome{level, true, false};
  if (s.presented >= s.cap) {
    SearchOutcome best = best_estimate(s);
    best.capped = true;
    return best;
  }

  if (heard) {
    s.familiarising = false;
    s.level_db = std::min(level + HEARD_STEP_DB, MAX_LEVEL_DB);
    s.ascending = false;
  } else if (s.familiarising) {
    s.level_db = level - (s.familiar_misses++ == 0 ? FIRST_MISS_STEP_DB : LATER_MISS_STEP_DB);
  } else {
    // After a miss at 40 with 35 spent, the next level is 30; the loudest level is never skipped.
    s.level_db = level - MISSED_STEP_DB;
    while (s.level_db > s.loudest_db && spent(tally_at(s, s.level_db))) s.level_db -= MISSED_STEP_DB;
    s.ascending = true;
  }
  s.level_db = std::max(s.level_db, s.loudest_db);
  return std::nullopt;
}

SearchOutcome best_estimate(const ThresholdSearch& s) {
  for (std::int32_t level = MAX_LEVEL_DB; level >= s.loudest_db; --level) {
    const Tally& t = s.tallies[static_cast<std::size_t>(level)];
    // Without the first test an untried level would pass, as 0 >= 0.
    if (t.heard > 0 && 2 * t.heard >= t.presented) return {level, false, false};
  }
  for (std::int32_t level = MAX_LEVEL_DB; level >= s.loudest_db; --level)
    if (s.tallies[static_cast<std::size_t>(level)].ever_heard) return {level, false, false};
  return {s.loudest_db, true, false};
}

}  // namespace audimark
