// Whether the room got loud during a guided check's presentation, judged
// against the room itself: an uncalibrated microphone gives no sound
// pressure, but it shows the room getting louder than it was. A baseline
// comes from the quiet before the first tone and follows the room slowly in
// quiet gaps; a presentation that met enough of a louder room counts for
// nothing and comes again. Main thread; plain state fed block levels with
// the times they ended, in the check's clock.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "check/guided_check.h"
#include "check/room_level.h"

namespace audimark {

// A room this much above its baseline masks a faint tone: noise 10 dB over
// the room's own is what a door, a voice or a passing car adds, while a
// quiet room drifts by a few dB.
inline constexpr double ROOM_LOUDER_DB = 10.0;
// Loud for this long while a presentation is judged voids it. The
// ear sums a tone over about 200 ms: a noise that long can hide the tone's
// onset or a whole pulse, while a click (a key, a cup set down) hides
// nothing.
inline constexpr double ROOM_NOISY_SECONDS = 0.2;
// The baseline: the median level of up to 3 s of quiet before the first
// tone; a tone that comes sooner is judged once there is 1 s of it.
inline constexpr double ROOM_BASELINE_SECONDS = 3.0;
inline constexpr double ROOM_LEAST_BASELINE_SECONDS = 1.0;
// In quiet gaps the baseline moves towards the room with this time
// constant: a room rising by less than 0.5 dB a second stays within 10 dB.
inline constexpr double ROOM_FOLLOW_SECONDS = 20.0;
// No baseline counts as quieter than this: a laptop microphone's own noise
// lies about here, and digital silence (a muted input) would otherwise
// make the faintest leak "louder".
inline constexpr float ROOM_FLOOR_DB = -80.0f;
// Presentations voided in a row that pause the check.
inline constexpr int ROOM_REPEATS_BEFORE_PAUSE = 5;
// A tone's sound lingers at the microphone (room, filters) this long.
inline constexpr double ROOM_TONE_TAIL_SECONDS = 0.1;

struct RoomWatch {
  struct Heard {
    double ends_at = 0.0;
    float level_db = 0.0f;
  };
  std::vector<float> first_quiet;  // levels of quiet blocks until the baseline is set
  std::optional<double> baseline_db;
  std::array<Heard, 1024> recent{};  // the last 10 s of blocks, oldest overwritten
  std::size_t heard = 0;             // blocks ever heard
  int voided_in_a_row = 0;
  double tones_over_at = 0.0;  // the last tone's end, once the check waits again
  double heard_until = -1e300;  // the newest block's end
};

// A block ending at `ends_at`: `quiet` when no tone sounded in it.
void hear_block(RoomWatch& watch, double ends_at, float level_db, bool quiet);

// Seconds of [from, to] in which the room was ROOM_LOUDER_DB over its
// baseline; 0 while there is no baseline yet. Sets the baseline when it can.
double loud_seconds(RoomWatch& watch, double from, double to);

// The next quiet sets the baseline afresh: the listener goes on in the
// room as it is now.
void forget_baseline(RoomWatch& watch);

// Takes note of the check's tones, before the blocks of a frame are heard.
void follow_tones(RoomWatch& watch, const Check& check);

// Whether a block ending at `t` heard no tone of the check. Blocks come in
// when a frame runs, which may be long after they ended.
bool quiet_at(const Check& check, const RoomWatch& watch, double t);

// An answered presentation is judged until this long after the press,
// which covers its tone at the ear; it is shorter than any gap, so the
// result it decides shows before the next tone can start.
inline constexpr double ROOM_ANSWER_LAG_SECONDS = 0.6;
static_assert(ROOM_ANSWER_LAG_SECONDS < GAP_MIN_SECONDS);
// The input's blocks come in late: PulseAudio hands 200 ms of them at once,
// and a busy machine holds the threads off. A presentation's judging waits
// for the blocks up to its end, but no longer than this past it.
inline constexpr double ROOM_LATE_BLOCKS_SECONDS = 1.5;

// A presentation is judged from the moment its tone is sent until its
// answer window closes, and an answered one until ROOM_ANSWER_LAG_SECONDS
// after the press; until then, and until the blocks up to then are in, its
// window stays open (the next gap is reckoned from its close all the same).
double judged_until(const Check& check);
bool room_holds(const Check& check, const RoomWatch& watch, double now);

// Called before each step once a presentation's answer window has closed:
// when the room was loud during it, the presentation counts for nothing and
// the same level comes after a new gap. True when it did; a tone voided so
// is counted in the check's quality counts, and every voided presentation
// in a row in the watch.
bool void_if_noisy(Check& check, RoomWatch& watch, double now, double random);

}  // namespace audimark
