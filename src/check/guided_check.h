// The guided check: a headphone check, then each frequency's threshold by
// the modified Hughson-Westlake method, as plain state and a step function.
//
// Nothing in here reads a clock, a random source, a key or the sound card:
// the caller hands in the time (seconds on any steady clock), the listener's
// responses and uniform random numbers, and plays the tones the step asks
// for. A table of simulated listeners drives it the same way the window does.
//
// Levels are whole dB of attenuation below full scale: a larger number is
// quieter. Frequencies are indices into TEST_FREQUENCIES_HZ.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tone/audio_state.h"

namespace audimark {

// Where each frequency starts, unless Loudest is quieter.
inline constexpr std::int32_t CHECK_START_DB = 40;
inline constexpr std::int32_t HEARD_STEP_DB = 10;   // quieter after a response
inline constexpr std::int32_t MISSED_STEP_DB = 5;   // louder after a miss
// A response counts while the tone sounds and this long after it ends.
inline constexpr double ANSWER_SECONDS = 1.5;
// From the end of one answer window to the next tone: uniform in this range.
inline constexpr double GAP_MIN_SECONDS = 1.5;
inline constexpr double GAP_MAX_SECONDS = 3.5;
// A headphone tone nobody answers: another, on a side drawn anew, this long
// after it started.
inline constexpr double HEADPHONE_REPEAT_SECONDS = 4.0;
// From a headphone answer (or from the end of the tone it answered, if
// later) to the next headphone tone.
inline constexpr double HEADPHONE_PAUSE_SECONDS = 1.0;
// Right answers in a row that start the thresholds.
inline constexpr int HEADPHONE_RIGHT_NEEDED = 2;
// The 1 kHz retest agrees with the first 1 kHz result within this.
inline constexpr std::int32_t RETEST_TOLERANCE_DB = 5;

// How long a presentation sounds, in seconds (the generator's shapes).
double presentation_seconds(ToneShape shape);

// What the listener chose before starting.
struct CheckOptions {
  bool all_columns = false;  // every column the output carries, not only the octaves
  bool pulsed = false;       // three short pulses instead of one steady tone
};

// The frequencies in the order they are checked: 1 kHz, upwards, 1 kHz
// again (the retest), downwards. By default the octaves 125 Hz to 8 kHz;
// with all_columns every column. Only columns for which `playable` holds.
std::vector<std::size_t> check_order(bool all_columns, const std::function<bool(std::size_t)>& playable);

// One frequency's outcome.
struct CheckResult {
  std::size_t index = 0;
  std::int32_t level_db = 0;  // the threshold, or the Loudest level when no response
  bool no_response = false;
  bool retest = false;  // the second 1 kHz
};

// A tone for the caller to start now.
struct Cue {
  std::size_t index = 0;
  std::int32_t level_db = 0;
  Ear ear = Ear::Both;
  ToneShape shape = ToneShape::Presentation;
};

enum class CheckStage : std::uint8_t {
  Headphones,  // which side did the tone play in?
  Waiting,     // silence until the next tone
  Answering,   // a tone sounds, or its answer window is still open
  Done,        // every frequency has its result
};

// What the listener did since the last step.
struct CheckInput {
  double now = 0.0;                // seconds
  bool heard = false;              // Space or "I hear it"
  std::optional<Ear> side;         // Left or Right, in the headphone check
  double random = 0.0;             // uniform in [0, 1), for a gap or a side drawn now
};

// What the step asks of the caller.
struct CheckStep {
  std::optional<Cue> tone;           // start this tone now
  std::optional<CheckResult> found;  // a frequency's result, at the end of its last answer window
  bool finished = false;             // the last result came in this step
  bool wrong_side = false;           // a headphone answer named the other side
};

// How the ascending presentations at one level went.
struct Tally {
  std::uint8_t presented = 0;  // at most 3 count
  std::uint8_t heard = 0;
};

struct Check {
  // Fixed at the start.
  Ear ear = Ear::Both;
  std::int32_t loudest_db = 20;
  ToneShape shape = ToneShape::Presentation;
  std::vector<std::size_t> order;
  double started = 0.0;
  // Seconds from a tone's start to the ear: what the output holds. The
  // answer window opens and closes that much later.
  double output_delay = 0.0;

  CheckStage stage = CheckStage::Waiting;
  double stage_ends = 0.0;  // the gap's or the answer window's end
  std::size_t position = 0;  // into order

  // The headphone check.
  Ear headphone_side = Ear::Left;
  int right_in_a_row = 0;
  bool heard_wrong_side = false;  // the last answer named the other side
  bool headphone_asked = false;   // a headphone tone awaits its answer
  double headphone_tone_ends = 0.0;

  // The frequency in progress.
  std::int32_t level_db = CHECK_START_DB;
  // The presentation in progress came after a miss. Until the first miss
  // (the familiarisation) none does, and none counts towards the threshold.
  bool ascending = false;
  bool answered = false;   // a response within its window
  double window_opens = 0.0;  // the tone reaches the ear
  int misses_at_loudest = 0;
  std::array<Tally, MAX_LEVEL_DB + 1> tallies{};
  int presentations = 0;  // at this frequency

  // Outcomes.
  std::vector<CheckResult> results;
  int false_responses = 0;
  double finished_at = 0.0;

  std::size_t frequency_index() const { return order.at(position); }
  bool done() const { return stage == CheckStage::Done; }
};

// A check of `ear` that plays nothing louder than `loudest_db` over the
// frequencies in `order`. With `headphone_check` it opens with the
// headphone check (stereo outputs), whose first tone the first step plays;
// otherwise the first tone comes after a gap that `random` draws.
Check start_check(Ear ear, std::int32_t loudest_db, ToneShape shape, std::vector<std::size_t> order,
                  bool headphone_check, double now, double random);

// Takes the listener's input and the time, and moves the check on.
CheckStep step(Check& check, const CheckInput& input);

// The presentation in progress counts for nothing: the sound was
// interrupted (the output changed or went away). The frequency goes on
// after a new gap from `now`.
void restart_presentation(Check& check, double now, double random);

// When the check next needs a step even with no input.
double next_deadline(const Check& check);

// The first 1 kHz result and the retest, if both are in.
std::optional<std::pair<CheckResult, CheckResult>> retest_pair(const Check& check);
// Whether they differ by more than RETEST_TOLERANCE_DB (or one is no response).
bool retest_differs(const Check& check);

}  // namespace audimark
