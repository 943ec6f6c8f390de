// The guided check: a headphone check, then each ear in turn, each
// frequency's threshold by the modified Hughson-Westlake method, with
// silent trials and a check above each threshold that say when a result is
// doubtful; as plain state and a step function.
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
#include <optional>
#include <vector>

#include "check/check_order.h"
#include "check/check_quality.h"
#include "check/threshold_search.h"
#include "tone/audio_state.h"

namespace audimark {

// A response counts from when the tone can have reached the ear until this
// long after it has ended there.
inline constexpr double ANSWER_SECONDS = 1.0;
// After a press the answer window closes this much later; a second press
// in it is the same answer.
inline constexpr double PRESS_CLOSES_SECONDS = 0.25;
// From a tone's end at the ear to the next tone: at least as long as a
// tone, then a wait as likely to end in any moment as in the next
// (exponential, cut off), so that there is no rhythm to learn. The
// answer window lies inside it.
inline constexpr double GAP_MIN_SECONDS = 1.0;  // the shortest tone
inline constexpr double GAP_WAIT_MEAN_SECONDS = 0.5;
inline constexpr double GAP_WAIT_MAX_SECONDS = 3.0;
static_assert(GAP_MIN_SECONDS >= ANSWER_SECONDS);
// About one presentation in eight is silent, at most this many at one
// frequency.
inline constexpr double SILENT_TRIAL_CHANCE = 1.0 / 8.0;
inline constexpr int SILENT_TRIALS_MAX = 4;
// Presentations one search at a frequency may make: the first, and the one
// after a failed check above its threshold. With the two checks and the
// silent trials no frequency goes past 40.
inline constexpr int FIRST_SEARCH_CAP = 22;
inline constexpr int REDO_SEARCH_CAP = 12;
// Once a threshold is found, one tone this much louder must be heard.
inline constexpr std::int32_t CHECK_ABOVE_DB = 10;
// A headphone tone nobody answers: another, on a side drawn anew, this long
// after it started.
inline constexpr double HEADPHONE_REPEAT_SECONDS = 4.0;
// From a headphone answer (or from the end of the tone it answered, if
// later) to the next headphone tone.
inline constexpr double HEADPHONE_PAUSE_SECONDS = 1.0;
// Right answers in a row that start the thresholds.
inline constexpr int HEADPHONE_RIGHT_NEEDED = 2;

// How long a presentation sounds, in seconds (the generator's shapes).
double presentation_seconds(ToneShape shape);
// The gap after a tone of `shape`, for a uniform `random` in [0, 1).
double gap_seconds(ToneShape shape, double random);

// What the listener chose before starting.
struct CheckOptions {
  bool all_columns = false;  // every column the output carries, not only the octaves
  bool pulsed = false;       // three short pulses instead of one steady tone
};

// Why a result is doubtful.
enum class Doubt : std::uint8_t {
  None,
  Capped,       // the presentations ran out: the best estimate
  CheckFailed,  // the tone above it was missed, twice
  PoorQuality,  // the check's answers as a whole
};

// One frequency's outcome in one ear.
struct CheckResult {
  std::size_t index = 0;
  std::int32_t level_db = 0;  // the threshold, or the Loudest level when no response
  bool no_response = false;
  bool retest = false;  // the second 1 kHz
  Ear ear = Ear::Both;
  Doubt doubt = Doubt::None;
  int presentations = 0;  // at this frequency, silent trials and checks included
  bool doubtful() const { return doubt != Doubt::None; }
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
  Waiting,     // silence until the next presentation
  Answering,   // a presentation sounds (or is silent), or its answer window is still open
  Done,        // every frequency of every ear has its result
};

// What the listener did since the last step.
struct CheckInput {
  double now = 0.0;         // seconds
  bool heard = false;       // Space or "I hear it"
  std::optional<Ear> side;  // Left or Right, in the headphone check
  double random = 0.0;      // uniform in [0, 1), for whatever the step draws
};

// What the step asks of the caller.
struct CheckStep {
  std::optional<Cue> tone;           // start this tone now
  std::optional<CheckResult> found;  // a frequency's result, at the end of its last answer window
  bool finished = false;             // the last result came in this step
  bool wrong_side = false;           // a headphone answer named the other side
  bool false_alarm = false;          // a press in a silent trial's window: no tone was played
  bool stop_tone = false;            // a press answered the tone: it stops now
  bool next_ear = false;             // the next ear's frequencies begin
};

// What the presentation in progress is.
enum class Presenting : std::uint8_t { Search, Silent, CheckAbove };

struct Check {
  // Fixed at the start.
  std::vector<Ear> ears;  // in the order checked
  std::int32_t loudest_db = 20;
  ToneShape shape = ToneShape::Presentation;
  std::vector<std::size_t> first_order;  // each ear's, before any column is added between octaves
  std::array<bool, FREQUENCY_COUNT> playable{};
  double started = 0.0;
  // Seconds from a tone's start to the ear: what the output holds and the
  // device adds. The answer window opens and closes that much later.
  double output_delay = 0.0;

  CheckStage stage = CheckStage::Waiting;
  double stage_ends = 0.0;  // the gap's or the answer window's end

  // The ear in progress, and its frequencies.
  std::size_t ear_position = 0;
  Ear ear = Ear::Both;
  std::vector<std::size_t> order;
  std::size_t position = 0;
  double ear_started = 0.0;
  std::vector<double> ear_seconds;  // of each ear done
  double thresholds_started = 0.0;  // the first ear's start, after the headphone check
  double last_result_at = 0.0;

  // The headphone check.
  Ear headphone_side = Ear::Left;
  int right_in_a_row = 0;
  bool heard_wrong_side = false;  // the last answer named the other side
  bool headphone_asked = false;   // a headphone tone awaits its answer
  double headphone_tone_ends = 0.0;

  // The frequency in progress.
  ThresholdSearch search;
  std::optional<SearchOutcome> awaiting_check;  // a threshold whose check above comes next
  bool redone = false;
  int tones_here = 0;
  int silent_here = 0;
  // The presentation in progress.
  Presenting presenting = Presenting::Search;
  bool answered = false;
  double pressed_at = 0.0;
  double window_opens = 0.0;  // the tone reaches the ear
  double tone_ends = 0.0;     // at the ear

  // Outcomes.
  std::vector<CheckResult> results;
  QualityCounts counts;  // its retests filled in by check_quality
  double finished_at = 0.0;

  std::size_t frequency_index() const { return order.at(position); }
  bool done() const { return stage == CheckStage::Done; }
};

// A check of `ears` in turn that plays nothing louder than `loudest_db` over
// the frequencies in `order`, adding a column between octaves only where
// `playable` allows (all, when empty). With `headphone_check` it opens with
// the headphone check (stereo outputs), whose first tone the first step
// plays; otherwise the first tone comes after a gap that `random` draws.
Check start_check(std::vector<Ear> ears, std::int32_t loudest_db, ToneShape shape, std::vector<std::size_t> order,
                  bool headphone_check, double now, double random, const std::vector<bool>& playable = {});
inline Check start_check(Ear ear, std::int32_t loudest_db, ToneShape shape, std::vector<std::size_t> order,
                         bool headphone_check, double now, double random) {
  return start_check(std::vector<Ear>{ear}, loudest_db, shape, std::move(order), headphone_check, now, random);
}

// Takes the listener's input and the time, and moves the check on.
CheckStep step(Check& check, const CheckInput& input);

// A check whose answers were poor leaves no result sure, however it ended:
// at its end, or stopped by the listener or the output.
void doubt_if_poor(Check& check);

// The presentation in progress counts for nothing: the sound was
// interrupted (the output changed or went away, the listener looked away).
// The frequency goes on after a new gap from `now`.
void restart_presentation(Check& check, double now, double random);

// When the check next needs a step even with no input.
double next_deadline(const Check& check);

// Each ear's first 1 kHz result and its retest, where both are in.
std::vector<RetestPair> retest_pairs(const Check& check);

// The verdict on the answers so far.
QualityVerdict check_quality(const Check& check);

// Frequencies still to come in this ear and the ears after it, counting the
// one in progress.
std::size_t frequencies_left(const Check& check);

}  // namespace audimark
