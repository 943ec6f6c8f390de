#include "check/guided_check.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace audimark {

namespace {

constexpr std::int32_t RETEST_HZ = 1000;
constexpr std::array<std::int32_t, 7> OCTAVES_HZ = {125, 250, 500, 1000, 2000, 4000, 8000};
constexpr std::uint8_t COUNTED_ASCENDING = 3;
constexpr std::uint8_t HEARD_NEEDED = 2;
constexpr int MISSES_AT_LOUDEST = 2;

std::int32_t start_level(std::int32_t loudest_db) { return std::max(CHECK_START_DB, loudest_db); }

double gap(double random) { return GAP_MIN_SECONDS + random * (GAP_MAX_SECONDS - GAP_MIN_SECONDS); }

void begin_frequency(Check& c, double now, double random) {
  c.level_db = start_level(c.loudest_db);
  c.ascending = false;
  c.answered = false;
  c.misses_at_loudest = 0;
  c.tallies = {};
  c.presentations = 0;
  c.stage = CheckStage::Waiting;
  c.stage_ends = now + gap(random);
}

void play_headphone_tone(Check& c, double now, double random, CheckStep& out) {
  c.headphone_side = random < 0.5 ? Ear::Left : Ear::Right;
  c.headphone_asked = true;
  c.headphone_tone_ends = now + presentation_seconds(c.shape);
  c.stage_ends = now + HEADPHONE_REPEAT_SECONDS;
  out.tone = Cue{c.order.front(), start_level(c.loudest_db), c.headphone_side, c.shape};
}

// The answer window has closed: the next level, or the frequency's result.
std::optional<CheckResult> conclude(Check& c) {
  const std::int32_t level = c.level_db;
  const bool heard = c.answered;
  CheckResult result{c.frequency_index(), level, false, false};
  for (const CheckResult& r : c.results)
    if (r.index == result.index) result.retest = true;

  bool counted = false;
  if (c.ascending) {
    Tally& t = c.tallies[static_cast<std::size_t>(level)];
    if (t.presented < COUNTED_ASCENDING) {
      ++t.presented;
      if (heard) ++t.heard;
      counted = true;
    }
    if (counted && heard && t.heard >= HEARD_NEEDED) return result;
  }
  if (heard && level >= MAX_LEVEL_DB) return result;
  if (!heard && level == c.loudest_db && ++c.misses_at_loudest >= MISSES_AT_LOUDEST) {
    result.no_response = true;
    return result;
  }

  if (heard) {
    c.level_db = std::min(level + HEARD_STEP_DB, MAX_LEVEL_DB);
    c.ascending = false;
  } else {
    c.level_db = std::max(level - MISSED_STEP_DB, c.loudest_db);
    c.ascending = true;
  }
  return std::nullopt;
}

}  // namespace

// At 44.1 kHz: within a sample of the length at any other rate, far below
// what a press can tell.
double presentation_seconds(ToneShape shape) {
  return static_cast<double>(shape_samples(shape, SAMPLE_RATE_HZ)) / SAMPLE_RATE_HZ;
}

std::vector<std::size_t> check_order(bool all_columns, const std::function<bool(std::size_t)>& playable) {
  std::vector<std::size_t> up, down;
  std::size_t retest = FREQUENCY_COUNT;
  for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) {
    const std::int32_t hz = TEST_FREQUENCIES_HZ[i];
    if (!playable(i)) continue;
    if (!all_columns && std::find(OCTAVES_HZ.begin(), OCTAVES_HZ.end(), hz) == OCTAVES_HZ.end()) continue;
    if (hz == RETEST_HZ) retest = i;
    (hz >= RETEST_HZ ? up : down).push_back(i);
  }
  std::vector<std::size_t> order = up;
  if (retest != FREQUENCY_COUNT) order.push_back(retest);
  order.insert(order.end(), down.rbegin(), down.rend());
  return order;
}

Check start_check(Ear ear, std::int32_t loudest_db, ToneShape shape, std::vector<std::size_t> order,
                  bool headphone_check, double now, double random) {
  Check c;
  c.ear = ear;
  c.loudest_db = std::clamp(loudest_db, 0, MAX_LEVEL_DB);
  c.shape = shape;
  c.order = std::move(order);
  c.started = now;
  if (c.order.empty()) {
    c.stage = CheckStage::Done;
    c.finished_at = now;
    return c;
  }
  begin_frequency(c, now, random);
  if (headphone_check) {
    c.stage = CheckStage::Headphones;
    c.stage_ends = now;  // the first tone at the first step
  }
  return c;
}

CheckStep step(Check& c, const CheckInput& in) {
  CheckStep out;
  switch (c.stage) {
    case CheckStage::Done: return out;
    case CheckStage::Headphones:
      if (in.side && c.headphone_asked && *in.side != Ear::Both) {
        c.headphone_asked = false;
        c.heard_wrong_side = *in.side != c.headphone_side;
        out.wrong_side = c.heard_wrong_side;
        c.right_in_a_row = c.heard_wrong_side ? 0 : c.right_in_a_row + 1;
        if (c.right_in_a_row >= HEADPHONE_RIGHT_NEEDED) {
          begin_frequency(c, in.now, in.random);
          return out;
        }
        c.stage_ends = std::max(in.now, c.headphone_tone_ends) + HEADPHONE_PAUSE_SECONDS;
      }
      if (in.now >= c.stage_ends) play_headphone_tone(c, in.now, in.random, out);
      return out;
    case CheckStage::Waiting:
    case CheckStage::Answering: break;
  }

  bool press_used = !in.heard;
  // A press before the tone can have been heard is a false one.
  if (c.stage == CheckStage::Answering && in.now >= c.window_opens && in.now <= c.stage_ends && !press_used) {
    c.answered = true;  // a second press in the same window is the same answer
    press_used = true;
  }
  if (c.stage == CheckStage::Answering && in.now >= c.stage_ends) {
    if (std::optional<CheckResult> found = conclude(c)) {
      c.results.push_back(*found);
      out.found = found;
      if (++c.position == c.order.size()) {
        c.stage = CheckStage::Done;
        c.finished_at = in.now;
        out.finished = true;
        if (!press_used) ++c.false_responses;
        return out;
      }
      begin_frequency(c, in.now, in.random);
    } else {
      c.stage = CheckStage::Waiting;
      c.stage_ends = in.now + gap(in.random);
    }
  }
  if (!press_used) ++c.false_responses;
  if (c.stage == CheckStage::Waiting && in.now >= c.stage_ends) {
    c.stage = CheckStage::Answering;
    c.answered = false;
    c.window_opens = in.now + c.output_delay;
    c.stage_ends = c.window_opens + presentation_seconds(c.shape) + ANSWER_SECONDS;
    ++c.presentations;
    out.tone = Cue{c.frequency_index(), c.level_db, c.ear, c.shape};
  }
  return out;
}

void restart_presentation(Check& c, double now, double random) {
  switch (c.stage) {
    case CheckStage::Done: return;
    case CheckStage::Headphones:
      c.headphone_asked = false;
      c.stage_ends = std::max(now, c.headphone_tone_ends) + HEADPHONE_PAUSE_SECONDS;
      return;
    case CheckStage::Answering:
      --c.presentations;
      c.answered = false;
      [[fallthrough]];
    case CheckStage::Waiting:
      c.stage = CheckStage::Waiting;
      c.stage_ends = now + gap(random);
      return;
  }
}

double next_deadline(const Check& c) {
  return c.stage == CheckStage::Done ? std::numeric_limits<double>::infinity() : c.stage_ends;
}

std::optional<std::pair<CheckResult, CheckResult>> retest_pair(const Check& c) {
  for (const CheckResult& retest : c.results)
    if (retest.retest)
      for (const CheckResult& first : c.results)
        if (first.index == retest.index && !first.retest) return std::pair{first, retest};
  return std::nullopt;
}

bool retest_differs(const Check& c) {
  const auto pair = retest_pair(c);
  if (!pair) return false;
  const auto& [first, retest] = *pair;
  if (first.no_response || retest.no_response) return first.no_response != retest.no_response;
  return std::abs(first.level_db - retest.level_db) > RETEST_TOLERANCE_DB;
}

}  // namespace audimark
