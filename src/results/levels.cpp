/*
 * Stores levels with their result flag and marks, and reads them back as thresholds. The writers
 * set the flag and both marks together, so no mark outlives the result it belonged to. Clearing
 * drops flag and marks but keeps the level, which is why a level counts only after its flag has
 * been checked.
 */
#include "results/levels.h"

#include <algorithm>

namespace audimark {

void Results::set_by_hand(Ear ear, std::size_t index, std::int32_t level, bool sounded) {
  const auto e = static_cast<std::size_t>(ear);
  // at() throws on an index out of range before anything has changed, so the plain subscripts
  // after it are in range.
  level_db[e].at(index) = level;
  set[e][index] = sounded;
  no_response[e][index] = false;
  doubtful[e][index] = false;
}

void Results::record(Ear ear, std::size_t index, std::int32_t level, bool not_heard, bool doubted) {
  const auto e = static_cast<std::size_t>(ear);
  level_db[e].at(index) = level;
  set[e][index] = true;
  no_response[e][index] = not_heard;
  doubtful[e][index] = doubted;
}

void Results::clear(Ear ear, std::size_t index) {
  const auto e = static_cast<std::size_t>(ear);
  set[e].at(index) = false;
  no_response[e][index] = false;
  doubtful[e][index] = false;
}

void Results::clear(Ear ear) {
  for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) clear(ear, i);
}

std::size_t Results::count(Ear ear) const {
  const auto& row = set[static_cast<std::size_t>(ear)];
  return static_cast<std::size_t>(std::count(row.begin(), row.end(), true));
}

std::optional<Threshold> threshold(const Results& results, Ear ear, std::size_t index) {
  const auto e = static_cast<std::size_t>(ear);
  // The index is not checked here: callers keep it below FREQUENCY_COUNT.
  if (!results.set[e][index]) return std::nullopt;
  return Threshold{results.level_db[e][index], results.no_response[e][index], results.doubtful[e][index]};
}

std::optional<std::int32_t> quieter_by_at_least(const Threshold& a, const Threshold& b) {
  if (a.no_response) return std::nullopt;
  // Larger is quieter: 50 against 35 gives 15, and a negative answer means `a` needs the louder
  // tone.
  return a.level_db - b.level_db;
}

std::string level_text(std::int32_t level_db) { return "-" + std::to_string(level_db); }

}  // namespace audimark
