#include "check/room_watch.h"

#include <algorithm>

namespace audimark {

namespace {

std::size_t blocks(double seconds) { return static_cast<std::size_t>(seconds / ROOM_BLOCK_SECONDS + 0.5); }

void settle_baseline(RoomWatch& w, std::size_t least) {
  if (w.baseline_db || w.first_quiet.size() < least) return;
  std::vector<float> sorted = w.first_quiet;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
  w.baseline_db = sorted[sorted.size() / 2];
  w.first_quiet.clear();
}

double loud_from(const RoomWatch& w) { return std::max(*w.baseline_db, static_cast<double>(ROOM_FLOOR_DB)) + ROOM_LOUDER_DB; }

}  // namespace

void hear_block(RoomWatch& w, double ends_at, float level_db, bool quiet) {
  w.recent[w.heard++ % w.recent.size()] = {ends_at, level_db};
  w.heard_until = std::max(w.heard_until, ends_at);
  if (!quiet) return;
  if (!w.baseline_db) {
    w.first_quiet.push_back(level_db);
    settle_baseline(w, blocks(ROOM_BASELINE_SECONDS));
    return;
  }
  // Noise in a gap is not the room's own level.
  if (level_db >= loud_from(w)) return;
  *w.baseline_db += (level_db - *w.baseline_db) * (ROOM_BLOCK_SECONDS / ROOM_FOLLOW_SECONDS);
}

double loud_seconds(RoomWatch& w, double from, double to) {
  settle_baseline(w, blocks(ROOM_LEAST_BASELINE_SECONDS));
  if (!w.baseline_db) return 0.0;
  const double loud = loud_from(w);
  double seconds = 0.0;
  const std::size_t n = std::min(w.heard, w.recent.size());
  for (std::size_t k = 0; k < n; ++k) {
    const RoomWatch::Heard& h = w.recent[k];
    if (h.level_db < loud) continue;
    seconds += std::max(0.0, std::min(to, h.ends_at) - std::max(from, h.ends_at - ROOM_BLOCK_SECONDS));
  }
  return seconds;
}

void forget_baseline(RoomWatch& w) {
  w.baseline_db.reset();
  w.first_quiet.clear();
  w.voided_in_a_row = 0;
}

void follow_tones(RoomWatch& w, const Check& c) {
  if (c.stage != CheckStage::Answering) w.tones_over_at = std::max(c.tone_ends, c.headphone_tone_ends);
}

bool quiet_at(const Check& c, const RoomWatch& w, double t) {
  if (t <= w.tones_over_at + ROOM_TONE_TAIL_SECONDS) return false;
  // A presentation's block counts from its start, before the tone reaches the ear.
  return c.stage != CheckStage::Answering || t < c.window_opens - c.output_delay;
}

double judged_until(const Check& c) {
  return c.answered ? std::max(c.stage_ends, c.pressed_at + ROOM_ANSWER_LAG_SECONDS) : c.stage_ends;
}

namespace {

bool judging(const Check& c, const RoomWatch& w, double now) {
  const double until = judged_until(c);
  // In to within half a block: the blocks' own granularity.
  const bool blocks_in = w.heard_until >= until - ROOM_BLOCK_SECONDS / 2;
  return now < until || (!blocks_in && now < until + ROOM_LATE_BLOCKS_SECONDS);
}

}  // namespace

bool room_holds(const Check& c, const RoomWatch& w, double now) {
  return c.stage == CheckStage::Answering && now >= c.stage_ends && judging(c, w, now);
}

bool void_if_noisy(Check& c, RoomWatch& w, double now, double random) {
  if (c.stage != CheckStage::Answering || judging(c, w, now)) return false;
  // From the moment the tone was sent: the output's delay is the most it
  // may hold, so the tone can reach the ear well before its window opens,
  // and noise just before it hides its onset all the same.
  if (loud_seconds(w, c.window_opens - c.output_delay, judged_until(c)) < ROOM_NOISY_SECONDS) {
    w.voided_in_a_row = 0;
    return false;
  }
  c.counts.noisy_repeats += c.presenting != Presenting::Silent;
  ++w.voided_in_a_row;
  restart_presentation(c, now, random);
  return true;
}

}  // namespace audimark
