/*
 * Runs the guided check as a state machine with no clock, random source or sound of its own: the
 * caller passes these and any press to step() and gets back cues and events. After an optional
 * headphone stage, Waiting and Answering alternate, present() opening a window and close_window()
 * judging it. A threshold is confirmed by a louder tone before conclude_frequency() stores it and
 * moves to the next column, the next ear or the end. stage_ends is the deadline of whichever stage
 * is running.
 */
#include "check/guided_check.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace audimark {

namespace {

double gap(const Check& c, double random) { return gap_seconds(c.shape, random); }

// A larger number is quieter, so with Loudest at 50 the start is 50, not 40.
std::int32_t first_level(const Check& c) { return std::max(CHECK_START_DB, c.loudest_db); }

// The ear's results so far; for its first frequency, what the ears before
// found there.
std::vector<FoundLevel> neighbours(const Check& c) {
  // When an earlier ear had this column retested, `earlier` holds both results in order, and
  // start_level takes the later one.
  std::vector<FoundLevel> mine, earlier;
  for (const CheckResult& r : c.results) {
    if (r.ear == c.ear) mine.push_back({r.index, r.level_db, r.no_response});
    else if (r.index == c.frequency_index()) earlier.push_back({r.index, r.level_db, r.no_response});
  }
  return mine.empty() ? earlier : mine;
}

void begin_search(Check& c, int cap) {
  c.search = start_search(start_level(c.frequency_index(), neighbours(c), first_level(c), c.loudest_db), c.loudest_db, cap);
  c.awaiting_check.reset();
}

void begin_frequency(Check& c) {
  // These three span a redone search, so begin_search() leaves them alone: the second search gets
  // no fresh allowance of silent trials.
  c.redone = false;
  c.tones_here = 0;
  c.silent_here = 0;
  begin_search(c, FIRST_SEARCH_CAP);
}

void begin_ear(Check& c, double now) {
  c.ear = c.ears.at(c.ear_position);
  c.order = c.first_order;
  c.position = 0;
  c.ear_started = now;
  begin_frequency(c);
}

void play_headphone_tone(Check& c, double now, double random, CheckStep& out) {
  c.headphone_side = random < 0.5 ? Ear::Left : Ear::Right;
  c.headphone_asked = true;
  c.headphone_tone_ends = now + c.output_delay + presentation_seconds(c.shape);
  c.stage_ends = now + HEADPHONE_REPEAT_SECONDS;
  out.tone = Cue{c.first_order.front(), first_level(c), c.headphone_side, c.shape};
}

void finish_check(Check& c, double now) {
  c.stage = CheckStage::Done;
  c.finished_at = now;
  doubt_if_poor(c);
}

// A frequency's result is in: the next frequency, the next ear, or the end.
void conclude_frequency(Check& c, const SearchOutcome& outcome, Doubt doubt, double now, CheckStep& out) {
  // `outcome` may refer to awaiting_check, which begin_frequency() clears, so its values are
  // copied before anything moves on.
  CheckResult r{c.frequency_index(), outcome.level_db, outcome.no_response, false, c.ear, doubt,
                c.tones_here + c.silent_here};
  // Runs before r is stored, or r would match itself and every result would be a retest.
  for (const CheckResult& earlier : c.results) r.retest |= earlier.ear == r.ear && earlier.index == r.index;
  c.results.push_back(r);
  c.last_result_at = now;
  std::vector<FoundLevel> found;
  for (const CheckResult& k : c.results)
    if (k.ear == c.ear) found.push_back({k.index, k.level_db, k.no_response});
  const auto between = column_between(r.index, found, c.order, [&](std::size_t i) { return c.playable[i]; });
  // Goes in right after the current position, so it comes next: with 2000 just found in 1000,
  // 2000, 4000, the 1600 column lands before 4000.
  if (between) c.order.insert(c.order.begin() + static_cast<long>(c.position) + 1, *between);

  if (++c.position < c.order.size()) {
    begin_frequency(c);
  } else {
    c.ear_seconds.push_back(now - c.ear_started);
    if (++c.ear_position < c.ears.size()) {
      begin_ear(c, now);
      out.next_ear = true;
    } else {
      finish_check(c, now);
      out.finished = true;
    }
  }
  // Read back from the list rather than from r, because finish_check() may have marked it doubtful
  // since.
  out.found = c.results.back();
}

// The answer window has closed: where the frequency goes from here.
void close_window(Check& c, double now, CheckStep& out) {
  const bool heard = c.answered;
  // A silent trial feeds only the quality counts; the search stays where it was.
  if (c.presenting == Presenting::Silent) {
    ++c.counts.catch_trials;
    c.counts.false_alarms += heard;
    return;
  }
  ++c.counts.tones;
  if (heard) c.counts.response_seconds.push_back(c.pressed_at - c.window_opens);
  // A heard confirmation settles the result. The first miss starts the search over, and a second
  // miss keeps the new result but marks it doubtful.
  if (c.presenting == Presenting::CheckAbove) {
    if (heard) return conclude_frequency(c, *c.awaiting_check, Doubt::None, now, out);
    if (c.redone) return conclude_frequency(c, *c.awaiting_check, Doubt::CheckFailed, now, out);
    c.redone = true;
    return begin_search(c, REDO_SEARCH_CAP);
  }
  const std::optional<SearchOutcome> outcome = answer(c.search, heard);
  if (!outcome) return;
  if (outcome->no_response || outcome->capped)
    return conclude_frequency(c, *outcome, outcome->capped ? Doubt::Capped : Doubt::None, now, out);
  c.awaiting_check = outcome;
}

void present(Check& c, double now, double random, CheckStep& out) {
  // A pending confirmation goes first, so no silent trial comes between it and the search it
  // confirms.
  if (c.awaiting_check) c.presenting = Presenting::CheckAbove;
  else if (c.silent_here < SILENT_TRIALS_MAX && random < SILENT_TRIAL_CHANCE) c.presenting = Presenting::Silent;
  else c.presenting = Presenting::Search;
  c.stage = CheckStage::Answering;
  c.answered = false;
  // Sound reaches the ear output_delay after the cue, so the whole window shifts by that much. A
  // silent trial keeps the same times as a tone.
  c.window_opens = now + c.output_delay;
  c.tone_ends = c.window_opens + presentation_seconds(c.shape);
  c.stage_ends = c.tone_ends + ANSWER_SECONDS;
  if (c.presenting == Presenting::Silent) {
    ++c.silent_here;
    return;
  }
  ++c.tones_here;
  const std::int32_t level = c.presenting == Presenting::CheckAbove
                                 ? std::max(c.awaiting_check->level_db - CHECK_ABOVE_DB, c.loudest_db)
                                 : c.search.level_db;
  out.tone = Cue{c.frequency_index(), level, c.ear, c.shape};
}

CheckStep headphone_step(Check& c, const CheckInput& in) {
  CheckStep out;
  if (in.side && c.headphone_asked && *in.side != Ear::Both) {
    c.headphone_asked = false;
    c.heard_wrong_side = *in.side != c.headphone_side;
    out.wrong_side = c.heard_wrong_side;
    c.right_in_a_row = c.heard_wrong_side ? 0 : c.right_in_a_row + 1;
    if (c.right_in_a_row >= HEADPHONE_RIGHT_NEEDED) {
      c.stage = CheckStage::Waiting;
      c.stage_ends = in.now + gap(c, in.random);
      // Restarting both clocks keeps the headphone stage out of the ear's time and out of the pace
      // behind the time estimate.
      c.ear_started = c.thresholds_started = in.now;
      return out;
    }
    c.stage_ends = std::max(in.now, c.headphone_tone_ends) + HEADPHONE_PAUSE_SECONDS;
  }
  if (in.now >= c.stage_ends) play_headphone_tone(c, in.now, in.random, out);
  return out;
}

}  // namespace

// At 44.1 kHz: within a sample of the length at any other rate, far below
// what a press can tell.
double presentation_seconds(ToneShape shape) {
  return static_cast<double>(shape_samples(shape, SAMPLE_RATE_HZ)) / SAMPLE_RATE_HZ;
}

// Draws the extra wait from an exponential distribution cut off at its maximum, so short waits are
// likelier. `random` must lie in 0 to 1: 0 adds nothing and 1 adds the maximum. With a mean of 1 s
// and a maximum of 2 s, 0.5 would add about 0.57 s.
double gap_seconds(ToneShape shape, double random) {
  const double wait = -GAP_WAIT_MEAN_SECONDS * std::log1p(-random * -std::expm1(-GAP_WAIT_MAX_SECONDS / GAP_WAIT_MEAN_SECONDS));
  return std::max(GAP_MIN_SECONDS, presentation_seconds(shape)) + wait;
}

Check start_check(std::vector<Ear> ears, std::int32_t loudest_db, ToneShape shape, std::vector<std::size_t> order,
                  bool headphone_check, double now, double random, const std::vector<bool>& playable) {
  Check c;
  c.ears = std::move(ears);
  c.loudest_db = std::clamp(loudest_db, 0, MAX_LEVEL_DB);
  c.shape = shape;
  c.first_order = std::move(order);
  // An empty list makes every column playable; a shorter one leaves the columns past its end
  // unplayable.
  for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) c.playable[i] = playable.empty() || (i < playable.size() && playable[i]);
  c.started = now;
  if (c.first_order.empty() || c.ears.empty()) {
    c.stage = CheckStage::Done;
    c.finished_at = now;
    return c;
  }
  begin_ear(c, now);
  c.thresholds_started = now;
  c.stage = CheckStage::Waiting;
  c.stage_ends = now + gap(c, random);
  if (headphone_check) {
    c.stage = CheckStage::Headphones;
    c.stage_ends = now;  // the first tone at the first step
  }
  return c;
}

CheckStep step(Check& c, const CheckInput& in) {
  if (c.stage == CheckStage::Done) return {};
  if (c.stage == CheckStage::Headphones) return headphone_step(c, in);

  CheckStep out;
  // True when there is no press left to account for. The press is handled before the deadline, so
  // one arriving exactly at stage_ends still answers; one that no window takes counts as between
  // tones.
  bool press_taken = !in.heard;
  // A press before the tone can have reached the ear is not an answer.
  if (c.stage == CheckStage::Answering && in.now >= c.window_opens && in.now <= c.stage_ends && !press_taken) {
    press_taken = true;
    if (!c.answered) {
      c.answered = true;
      c.pressed_at = in.now;
      out.false_alarm = c.presenting == Presenting::Silent;
      // The answer is in: the tone stops, and the gap after it starts sooner.
      out.stop_tone = c.presenting != Presenting::Silent;
      c.tone_ends = std::min(c.tone_ends, in.now + c.output_delay);
      c.stage_ends = std::min(c.stage_ends, in.now + PRESS_CLOSES_SECONDS);
    }
  }
  if (c.stage == CheckStage::Answering && in.now >= c.stage_ends) {
    const double closed = c.stage_ends;
    close_window(c, in.now, out);
    if (c.stage == CheckStage::Done) {
      c.counts.presses_between += !press_taken;
      return out;
    }
    c.stage = CheckStage::Waiting;
    // The gap runs from the tone's end, not from the window's close. With the tone over at 10.0
    // and the window closed at 11.5, a 2 s gap leads to 12.0 and a 1 s gap to 11.5.
    c.stage_ends = std::max(closed, c.tone_ends + gap(c, in.random));
  }
  c.counts.presses_between += !press_taken;
  if (c.stage == CheckStage::Waiting && in.now >= c.stage_ends) present(c, in.now, in.random, out);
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
      // Takes back what present() counted, so the interrupted presentation uses up no silent
      // trial. The search and awaiting_check are untouched, and the quality counts change only
      // when a window closes.
      if (c.presenting == Presenting::Silent) --c.silent_here;
      else --c.tones_here;
      c.answered = false;
      [[fallthrough]];
    case CheckStage::Waiting:
      c.stage = CheckStage::Waiting;
      c.stage_ends = now + gap(c, random);
      return;
  }
}

double next_deadline(const Check& c) {
  return c.stage == CheckStage::Done ? std::numeric_limits<double>::infinity() : c.stage_ends;
}

std::vector<RetestPair> retest_pairs(const Check& c) {
  std::vector<RetestPair> pairs;
  for (const CheckResult& retest : c.results) {
    if (!retest.retest) continue;
    // The first result is the one not flagged as a retest; conclude_frequency() leaves one such
    // entry per ear and column.
    for (const CheckResult& first : c.results)
      if (first.ear == retest.ear && first.index == retest.index && !first.retest) {
        pairs.push_back({retest.ear, first.level_db, first.no_response, retest.level_db, retest.no_response});
        break;
      }
  }
  return pairs;
}

QualityVerdict check_quality(const Check& c) {
  QualityCounts counts = c.counts;
  counts.retests = retest_pairs(c);
  return judge_quality(counts);
}

std::size_t frequencies_left(const Check& c) {
  // Must come first: at the end ear_position equals ears.size(), and the unsigned subtraction
  // below would wrap round.
  if (c.stage == CheckStage::Done) return 0;
  // At position 3 of 9, with one more ear and 8 planned columns, this is 6 + 8 = 14. Columns that
  // may yet be inserted are not counted.
  return c.order.size() - c.position + (c.ears.size() - 1 - c.ear_position) * c.first_order.size();
}

void doubt_if_poor(Check& c) {
  // Runs once the last result is stored. Doubts that name a cause of their own are kept.
  if (check_quality(c).quality != Quality::Poor) return;
  for (CheckResult& r : c.results)
    if (r.doubt == Doubt::None) r.doubt = Doubt::PoorQuality;
}

}  // namespace audimark
