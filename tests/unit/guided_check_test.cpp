// The guided check's procedure: its rules one by one, then simulated
// listeners on a simulated clock (no window, no sound, no waiting).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "check/check_words.h"
#include "simulated_listener.h"

namespace audimark {
namespace {

using namespace simulated;

// Drives the guided check as a state machine that is told the time: a step takes a moment, a press
// or a chosen ear, and a random number, and returns what to play or stop and what was found. Tests
// jump from one next_deadline to the next in rising time, and a presentation is scored when its
// answer window closes, not at the press. Single rules come first, then whole checks with
// simulated listeners over fixed seeds, then the verdict and the summary in words. Levels are
// decibels below full scale throughout, so a larger number is quieter and Loudest is a lower limit
// on the number.
const std::vector<std::size_t> DEFAULT_ORDER = check_order(false, [](std::size_t) { return true; });

TEST(GuidedCheck, ASearchFamiliarisesThenSettlesOnTwoOfThreeOrThreeOfFiveAscendingAndAlwaysEnds) {
  struct Case {
    const char* name;
    std::int32_t start, loudest;
    // One letter for each presentation, h for heard and m for missed, matched by the same place in
    // levels.
    std::string answers;
    std::vector<std::int32_t> levels;
    std::optional<SearchOutcome> outcome;
  };
  // The first row in full: 40 and 50 heard, 60 missed, which ends the familiarising; 55 heard on
  // the way up, so 10 quieter to 65; 65 and 60 missed, 55 heard again. That makes two of two at
  // 55.
  const Case cases[] = {
      {"heard first: 10 down until a miss, then 5 up; 2 of 2 at 55", 40, 20, "hhmhmmh",
       {40, 50, 60, 55, 65, 60, 55}, SearchOutcome{55, false, false}},
      {"missed first: 20 then 10 louder, none counts; the count starts 10 quieter; 2 of 2 at 15", 40, 0, "mmhmhmmh",
       {40, 20, 10, 20, 15, 25, 20, 15}, SearchOutcome{15, false, false}},
      {"never louder than Loudest: two misses there are no response", 40, 25, "mmm", {40, 25, 25}, SearchOutcome{25, true, false}},
      {"misses early at 50 and 45: 1 of 3 at 50, then 3 of 5 there", 40, 20, "hhmmmhmmmhhmmhmmhmmh",
       {40, 50, 60, 55, 50, 45, 55, 50, 45, 40, 50, 60, 55, 50, 60, 55, 50, 60, 55, 50}, SearchOutcome{50, false, false}},
      {"heard at full scale's far end: 120", 110, 20, "hh", {110, 120}, SearchOutcome{120, false, false}},
  };
  for (const Case& k : cases) {
    const Searched s = search(k.start, k.loudest, k.answers);
    EXPECT_EQ(s.levels, k.levels) << k.name;
    // Stops here on a mismatch, because the lines below read the outcome.
    ASSERT_EQ(s.outcome.has_value(), k.outcome.has_value()) << k.name;
    if (k.outcome) {
      EXPECT_EQ(s.outcome->level_db, k.outcome->level_db) << k.name;
      EXPECT_EQ(s.outcome->no_response, k.outcome->no_response) << k.name;
    }
  }
  // Heard one in two, never twice at a level: the cap ends it with the
  // quietest level heard at least half the time, marked.
  std::string alternating;
  // A heard tone goes 10 quieter and a missed one 5 louder, so the levels run 40, 50, 45, 55, 50,
  // 60 and drift 5 quieter with each pair. From 50 on, a level is missed once and then heard once,
  // just half the time.
  for (int k = 0; k < FIRST_SEARCH_CAP; ++k) alternating += k % 2 ? 'm' : 'h';
  const Searched capped = search(40, 20, alternating);
  ASSERT_TRUE(capped.outcome);
  EXPECT_EQ(capped.levels.size(), static_cast<std::size_t>(FIRST_SEARCH_CAP));
  EXPECT_TRUE(capped.outcome->capped);
  EXPECT_EQ(capped.outcome->level_db, 90);
}

TEST(GuidedCheck, EachLaterFrequencyStartsTenDecibelsLouderThanTheNearestThresholdFound) {
  const std::size_t k1 = column_of(1000), k2 = column_of(2000), k4 = column_of(4000), k3150 = column_of(3150);
  EXPECT_EQ(start_level(k1, {}, 40, 20), 40) << "the first";
  // 65 found nearby, less 10, gives 55.
  EXPECT_EQ(start_level(k2, {{k1, 65, false}}, 40, 20), 55);
  // 25 less 10 would be 15, past the limit of 20.
  EXPECT_EQ(start_level(k2, {{k1, 25, false}}, 40, 20), 20) << "never past Loudest";
  EXPECT_EQ(start_level(k2, {{k1, 20, true}}, 40, 20), 20) << "no response: Loudest";
  // 70 less 10 is 60; going by 2000 Hz would have given 35.
  EXPECT_EQ(start_level(k3150, {{k2, 45, false}, {k4, 70, false}}, 40, 20), 60) << "4000 is nearer";
  // Two results for the same column are equally near, and the later in the list wins: 60 less 10.
  // The earlier one would have given 40.
  EXPECT_EQ(start_level(k1, {{k1, 50, false}, {k2, 45, false}, {k1, 60, false}}, 40, 20), 50) << "the latest";
}

TEST(GuidedCheck, OrderIsOneKilohertzUpwardsRetestDownwardsWithAColumnBetweenOctavesTwentyDecibelsApart) {
  auto all = [](std::size_t) { return true; };
  // The second 1000 is the retest, placed between the way up and the way down.
  EXPECT_EQ(frequencies(check_order(false, all)), (std::vector<std::int32_t>{1000, 2000, 4000, 8000, 1000, 500, 250, 125}));
  EXPECT_EQ(check_order(true, all).size(), 34u);
  // At a stream rate of 16000 Hz, 8000 Hz is exactly half the rate and is left out.
  auto at_16k = [](std::size_t i) { return carries(16000, TEST_FREQUENCIES_HZ[i]); };
  EXPECT_EQ(frequencies(check_order(false, at_16k)), (std::vector<std::int32_t>{1000, 2000, 4000, 1000, 500, 250, 125}));

  struct Case {
    std::int32_t just_hz, low_db, high_db;
    std::optional<std::int32_t> between_hz;
  };
  // A difference of 20 dB is enough and 19 is not, whichever side is the quieter. The column asked
  // for lies next to the higher of the two octaves: 1600 between 1000 and 2000, also when the
  // lower one was found last, as 800 for 500.
  const Case cases[] = {{2000, 50, 70, 1600}, {2000, 50, 69, std::nullopt}, {4000, 60, 40, 3150},
                        {8000, 40, 60, 6300}, {500, 30, 50, 800}};
  for (const Case& k : cases) {
    const std::size_t just = column_of(k.just_hz);
    // The partner is the octave measured just before: the one below on the way up, but 1000 for
    // 500, which comes on the way down.
    const std::size_t other = column_of(k.just_hz == 8000 ? 4000 : k.just_hz == 500 ? 1000 : k.just_hz / 2);
    const auto [low, high] = other < just ? std::pair{other, just} : std::pair{just, other};
    const std::vector<FoundLevel> found = {{low, k.low_db, false}, {high, k.high_db, false}};
    const auto between = column_between(just, found, DEFAULT_ORDER, all);
    EXPECT_EQ(between ? std::optional<std::int32_t>(TEST_FREQUENCIES_HZ[*between]) : std::nullopt, k.between_hz) << k.just_hz;
    // With the wanted column refused there is no second choice. Where none was wanted, the empty
    // optional differs from each index, so nothing is refused and the answer is still none.
    EXPECT_FALSE(column_between(just, found, DEFAULT_ORDER, [&](std::size_t i) { return i != between; }).has_value());
  }
}

TEST(GuidedCheck, APressAnswersFromTheToneAtTheEarUntilASecondAfterItStopsItAndClosesTheWindowSoon) {
  struct Case {
    const char* name;
    double delay, after_start;  // of the press, from the tone's start
    bool counts;
  };
  const Case cases[] = {{"at once", 0.0, 0.0, true},        {"just before the window closes", 0.0, 1.95, true},
                        {"too late", 0.0, 2.01, false},     {"before the tone reaches the ear", 0.3, 0.2, false},
                        {"once it has", 0.3, 0.35, true}};
  for (const Case& k : cases) {
    Manual m;
    // Set before the tone is played, since the answer window is counted from the tone's arrival at
    // the ear.
    m.c.output_delay = k.delay;
    const double t0 = m.next_tone();
    ASSERT_EQ(m.c.presenting, Presenting::Search) << k.name;
    // A press later than the deadline must not overtake it: the window is closed first, so the
    // check sees both in the order of time.
    if (k.after_start > next_deadline(m.c) - t0) m.at(next_deadline(m.c));
    const CheckStep s = m.at(t0 + k.after_start, true);
    EXPECT_EQ(s.stop_tone, k.counts) << k.name;
    if (k.counts) {
      const double window_end = t0 + k.delay + presentation_seconds(ToneShape::Presentation) + ANSWER_SECONDS;
      // A press that counts brings the deadline forward, but never beyond the end of the window it
      // fell in.
      EXPECT_DOUBLE_EQ(next_deadline(m.c), std::min(window_end, t0 + k.after_start + PRESS_CLOSES_SECONDS)) << k.name;
    }
    m.at(next_deadline(m.c));
    EXPECT_EQ(m.c.search.level_db, k.counts ? 50 : 20) << k.name;  // 40 heard: 10 quieter; missed: 20 louder
    // A press outside the window is not lost: it goes into the count of presses between tones,
    // which the quality verdict uses.
    EXPECT_EQ(m.c.counts.presses_between, k.counts ? 0 : 1) << k.name;
  }
}

TEST(GuidedCheck, TheGapRunsFromTheToneAtTheEarForAToneLengthThenAWaitWithNoRhythm) {
  for (const double random : {0.0, 0.5, 0.999}) {
    Manual heard, missed;
    const double h0 = heard.next_tone(), m0 = missed.next_tone();
    // The press stops the tone, so this gap is counted from 0.4 s after the start, while the
    // missed tone's gap is counted from its natural end.
    heard.at(h0 + 0.4, true);
    heard.at(next_deadline(heard.c), false, random);
    EXPECT_NEAR(next_deadline(heard.c), h0 + 0.4 + gap_seconds(ToneShape::Presentation, random), 1e-9) << "the tone stopped";
    // The answer window closes inside the gap.
    const double closes = next_deadline(missed.c);
    missed.at(closes, false, random);
    // If the gap is already over when the window closes, that same step begins the next tone and
    // the check is answering again; otherwise the start is the next deadline.
    const double next = missed.c.stage == CheckStage::Answering ? closes : next_deadline(missed.c);
    EXPECT_NEAR(next, m0 + presentation_seconds(ToneShape::Presentation) + gap_seconds(ToneShape::Presentation, random), 1e-3);
  }
  // Never shorter than the tone, pulses included; cut off at the longest.
  for (const ToneShape shape : {ToneShape::Presentation, ToneShape::Pulsed}) {
    EXPECT_DOUBLE_EQ(gap_seconds(shape, 0.0), std::max(GAP_MIN_SECONDS, presentation_seconds(shape)));
    EXPECT_LT(gap_seconds(shape, 0.999999), gap_seconds(shape, 0.0) + GAP_WAIT_MAX_SECONDS);
  }
  // No rhythm: whatever part of the wait has passed, the tone is about as
  // likely to come in the next quarter second (a uniform wait makes it
  // certain towards its end).
  std::vector<double> waits;
  // Evenly spaced numbers stand in for random draws, which makes the distribution the same in each
  // run. Taking off the minimum leaves the wait alone.
  for (int k = 0; k < 10000; ++k) waits.push_back(gap_seconds(ToneShape::Presentation, (k + 0.5) / 10000) - GAP_MIN_SECONDS);
  for (const double passed : {0.0, 0.5, 1.0}) {
    const auto reached = std::count_if(waits.begin(), waits.end(), [&](double w) { return w >= passed; });
    const auto next = std::count_if(waits.begin(), waits.end(), [&](double w) { return w >= passed && w < passed + 0.25; });
    // Of the waits that lasted this long, the share ending within the next 0.25 s should be that
    // of an exponential wait, 1 - exp(-0.25 / mean), whatever time has passed.
    EXPECT_NEAR(static_cast<double>(next) / static_cast<double>(reached), 1.0 - std::exp(-0.25 / GAP_WAIT_MEAN_SECONDS), 0.02) << passed;
  }
}

TEST(GuidedCheck, ASilentTrialPlaysNothingAndAPressInItIsAFalseAlarmAtOnce) {
  Manual m;
  const double t0 = next_deadline(m.c);
  // A random number as low as 0.01 turns the presentation into a silent trial; 0.5, used
  // elsewhere, gives a tone. The answer window opens all the same, so a press has something to be
  // counted against.
  const CheckStep silent = m.at(t0, false, 0.01);
  EXPECT_FALSE(silent.tone) << "nothing plays";
  EXPECT_EQ(m.c.stage, CheckStage::Answering);
  const CheckStep press = m.at(t0 + 0.5, true);
  EXPECT_TRUE(press.false_alarm);
  EXPECT_FALSE(press.stop_tone);
  m.at(next_deadline(m.c));
  EXPECT_EQ(m.c.counts.catch_trials, 1);
  EXPECT_EQ(m.c.counts.false_alarms, 1);
  m.next_tone(0.5);
  // The silent trial took the place of a tone but not of a search step: the first tone still comes
  // at 40.
  EXPECT_EQ(m.c.search.presented, 0) << "the search has not moved";
  EXPECT_EQ(m.c.search.level_db, 40);
}

TEST(GuidedCheck, AThresholdNeedsATenDecibelLouderToneHeardAndAMissRedoesTheFrequencyOnce) {
  for (const int misses : {0, 1, 2}) {
    Manual m;
    int checks = 0;
    std::optional<CheckResult> found;
    // The bound of 80 ends the loop if no threshold is ever found, and the assertion after it then
    // fails.
    for (int k = 0; k < 80 && !found; ++k) {
      const double t = m.next_tone(0.5);
      const bool checking = m.c.presenting == Presenting::CheckAbove;
      const std::int32_t level = checking ? m.c.awaiting_check->level_db - CHECK_ABOVE_DB : m.c.search.level_db;
      // This listener hears 50 and louder in the search, but misses the first `misses` checks,
      // even though they are played at 40. checks counts up as it is compared, so it also ends as
      // the number of checks played.
      const bool heard = checking ? checks++ >= misses : level <= 50;
      if (heard) m.at(t + 0.4, true);
      found = m.at(next_deadline(m.c)).found;
    }
    ASSERT_TRUE(found) << misses;
    EXPECT_EQ(found->level_db, 50);
    // One missed check sends the frequency round again and a passed second one clears it; two
    // misses leave the level at 50 but mark it. Checks played are 1, 2 and 2 for 0, 1 and 2
    // misses.
    EXPECT_EQ(found->doubt, misses < 2 ? Doubt::None : Doubt::CheckFailed) << misses;
    EXPECT_EQ(checks, std::min(misses + 1, 2));
  }
}

TEST(GuidedCheck, AnInterruptedPresentationCountsForNothing) {
  Manual m;
  const double t0 = m.next_tone();
  m.at(t0 + 0.4, true);  // heard, but the sound went away before the window closed
  restart_presentation(m.c, t0 + 0.5, 0.0);
  // The gap starts afresh from the moment of the interruption, not from the tone's start or the
  // press.
  EXPECT_DOUBLE_EQ(next_deadline(m.c), t0 + 0.5 + gap_seconds(ToneShape::Presentation, 0.0));
  const CheckStep s = m.at(next_deadline(m.c));
  ASSERT_TRUE(s.tone);
  EXPECT_EQ(s.tone->level_db, 40) << "the same level again";
  // Counts the repeated tone alone; the interrupted one has been taken back.
  EXPECT_EQ(m.c.tones_here, 1);
}

TEST(GuidedCheck, BothEarsAreCheckedRightThenLeftAfterOneHeadphoneCheck) {
  Check c = start_check({Ear::Right, Ear::Left}, 20, ToneShape::Presentation, {column_of(1000)}, true, 0.0, 0.0);
  std::vector<Ear> tone_ears;
  double now = 0.0;
  int headphone_tones = 0, ears_begun = 0;
  // Bounds a check that would not end; done() is asserted afterwards.
  for (int k = 0; k < 200 && !c.done(); ++k) {
    now = next_deadline(c);
    const CheckStep s = step(c, {now, false, std::nullopt, 0.5});
    ears_begun += s.next_ear;
    if (!s.tone) continue;
    if (c.stage == CheckStage::Headphones) {
      ++headphone_tones;
      // Answers with the ear the tone was played in, so each answer is right and the headphone
      // check needs no more than its minimum of tones.
      step(c, {now + 0.5, false, s.tone->ear, 0.5});
    } else {
      tone_ears.push_back(s.tone->ear);
      if (s.tone->level_db <= 45) step(c, {now + 0.4, true, std::nullopt, 0.5});
    }
  }
  ASSERT_TRUE(c.done());
  EXPECT_EQ(headphone_tones, HEADPHONE_RIGHT_NEEDED);
  // Only the change from right to left is announced, not the first ear.
  EXPECT_EQ(ears_begun, 1);
  ASSERT_EQ(c.results.size(), 2u);
  EXPECT_EQ(c.results[0].ear, Ear::Right);
  EXPECT_EQ(c.results[1].ear, Ear::Left);
  // With right ordered before left, sorted means that no tone went to the right ear once the left
  // had begun.
  EXPECT_TRUE(std::is_sorted(tone_ears.begin(), tone_ears.end(), [](Ear a, Ear b) { return a == Ear::Right && b == Ear::Left; }));
  EXPECT_EQ(c.ear_seconds.size(), 2u);
}

TEST(GuidedCheck, SimulatedListenersAlwaysEndAndTheTypicalOneIsAsAccurateAsBefore) {
  constexpr int RUNS = 1000;
  for (const Kind& kind : listener_kinds()) {
    Figures f;
    int most_presentations = 0, doubtful = 0, louder = 0;
    for (int seed = 0; seed < RUNS; ++seed) {
      // The seed is the run's number, so a failing run can be played again.
      const SimulatedRun run = simulate(kind, 20, static_cast<std::uint64_t>(seed), DEFAULT_ORDER);
      add(f, run);
      for (const CheckResult& r : run.results) most_presentations = std::max(most_presentations, r.presentations), doubtful += r.doubtful();
      for (const Cue& cue : run.played) louder += cue.level_db < 20;
    }
    std::printf("[ figures  ] %-42s | <=5 dB %5.1f %% | <=10 dB %5.1f %% | most tones %2d, presentations %2d | median ear %5.1f s | doubtful %4.1f %%\n",
                kind.name, f.share5(), f.share10(), f.most_tones, most_presentations, f.median_seconds(),
                100.0 * doubtful / f.results);
    EXPECT_EQ(f.ended, RUNS) << kind.name;
    EXPECT_LE(most_presentations, 40) << kind.name;
    EXPECT_EQ(louder, 0) << kind.name << ": nothing louder than Loudest";
    // True for names that begin with "typical: "; the accuracy limits hold for that kind of
    // listener alone.
    if (std::string(kind.name).rfind("typical: ", 0) == 0) {
      // Whole-number arithmetic: of 8000 results, 7920 must be within 10 dB.
      EXPECT_GE(f.within10, f.results * 99 / 100);
      EXPECT_GE(f.within5, f.results * 78 / 100);
      EXPECT_LE(f.median_seconds(), 240.0);
    }
    if (kind.script) {
      EXPECT_EQ(f.within5, f.results) << "the listener that used to loop gets its own 50 dB";
    }
  }
}

TEST(GuidedCheck, AListenerWhoPressesAtRandomIsPoorWithItsReasonAndNoThresholdIsSure) {
  int poor_when_stopped = 0;
  for (std::uint64_t seed = 0; seed < 20; ++seed) {
    std::optional<QualityVerdict> verdict;
    std::vector<CheckResult> results;
    simulate(random_presser(), 20, seed, DEFAULT_ORDER, [&](const Check& c, const CheckStep& s) {
      // Verdict and results are copied out at the finishing step, for use after simulate has
      // returned.
      if (s.finished) verdict = check_quality(c), results = c.results;
      // Stopped half way, as the listener may: what it kept is doubtful too.
      if (s.found && c.results.size() == 4 && check_quality(c).quality == Quality::Poor) {
        // doubt_if_poor changes the check it is given, so it works on a copy and the simulated run
        // goes on untouched.
        Check stopped = c;
        doubt_if_poor(stopped);
        for (const CheckResult& r : stopped.results) EXPECT_TRUE(r.doubtful()) << "stopped, " << TEST_FREQUENCIES_HZ[r.index];
        ++poor_when_stopped;
      }
    });
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->quality, Quality::Poor);
    ASSERT_FALSE(verdict->reasons.empty());
    // Compares the beginning only, as the counts that follow differ from seed to seed.
    EXPECT_EQ(verdict->reasons.front().rfind("you pressed after ", 0), 0u) << verdict->reasons.front();
    for (const CheckResult& r : results) EXPECT_TRUE(r.doubtful()) << TEST_FREQUENCIES_HZ[r.index];
  }
  // The checks inside the callback are skipped whenever their condition fails; this count shows
  // that they did run for more than half of the 20 seeds.
  EXPECT_GT(poor_when_stopped, 10) << "poor already half way in most checks";
}

TEST(GuidedCheck, TheQualityVerdictIsItsWorstIndicatorWithItsReasonsInWords) {
  struct Case {
    const char* name;
    QualityCounts counts;
    Quality quality;
    std::vector<std::string> reasons;
  };
  // Equal values make the median plain: 0.45 s passes, 0.12 s is too quick.
  const std::vector<double> steady(10, 0.45), hasty(10, 0.12);
  const RetestPair agrees{Ear::Left, 50, false, 55, false}, apart{Ear::Right, 50, false, 35, false};
  // The reasons listed are those as bad as the verdict: the hasty row leaves out its 1 press after
  // 9 silent trials. A share also needs enough trials behind it, for 1 of 2 stays good while 4 of
  // 9 is poor. The last two rows differ in the tones repeated for noise, 6 or 40 against 60, and
  // 40 brings the verdict down to fair.
  const Case cases[] = {
      {"all good", {9, 0, 60, 2, steady, {agrees}}, Quality::Good,
       {"you pressed after 0 of 9 silent trials", "the 1000 Hz retest in the left ear (-55 dB) agrees with the first result (-50 dB)"}},
      {"a random presser", {9, 4, 60, 30, steady, {}}, Quality::Poor,
       {"you pressed after 4 of 9 silent trials", "you pressed 30 times between tones, over 60 tones"}},
      {"two silent trials say little", {2, 1, 60, 0, steady, {}}, Quality::Good, {"you pressed after 1 of 2 silent trials"}},
      {"hasty presses", {9, 1, 60, 0, hasty, {}}, Quality::Fair,
       {"your presses came 0.12 s after a tone began (the median), sooner than a faint tone is noticed"}},
      {"a retest 15 dB apart", {9, 0, 60, 0, steady, {apart}}, Quality::Poor,
       {"the 1000 Hz retest in the right ear (-35 dB) differs from the first result (-50 dB)"}},
      {"no response against a level", {9, 0, 60, 0, steady, {{Ear::Both, 50, false, 20, true}}}, Quality::Poor,
       {"the 1000 Hz retest (no response) differs from the first result (-50 dB)"}},
      {"a few tones repeated for noise", {9, 0, 60, 0, steady, {}, true, 6}, Quality::Good,
       {"you pressed after 0 of 9 silent trials", "the room got loud during 6 tones, each played again"}},
      {"a noisy room, fair at worst", {9, 0, 60, 0, steady, {}, true, 40}, Quality::Fair,
       {"the room got loud during 40 tones, each played again"}},
  };
  for (const Case& k : cases) {
    const QualityVerdict v = judge_quality(k.counts);
    EXPECT_EQ(v.quality, k.quality) << k.name;
    EXPECT_EQ(v.reasons, k.reasons) << k.name;
  }
}

TEST(GuidedCheck, TheSummaryNamesBothLevelsOfARetestThatDiffersAndCountsTheDoubtfulResults) {
  Check c = start_check(Ear::Left, 20, ToneShape::Presentation, DEFAULT_ORDER, false, 0.0, 0.0);
  // Three results, the last being the retest, 15 dB louder than the first. Only the capped one
  // carries a doubt; the poor verdict adds none here, because doubt_if_poor is not called, so the
  // summary speaks of 1 doubtful result.
  c.results = {{column_of(1000), 50, false, false, Ear::Left, Doubt::None, 9},
               {column_of(2000), 45, false, false, Ear::Left, Doubt::Capped, 26},
               {column_of(1000), 35, false, true, Ear::Left, Doubt::None, 9}};
  c.counts = {9, 4, 44, 3, std::vector<double>(20, 0.5), {}};
  // 300 s is worded as 5 min 0 s, and the last argument chooses "stopped".
  const std::string summary = summary_text(c, 300.0, true);
  EXPECT_EQ(summary,
            "Guided check stopped, left ear: 3 frequencies found and kept. Presses between tones: 3. Time taken: 5 min 0 s.\n"
            "How far the answers can be trusted: poor: you pressed after 4 of 9 silent trials; the 1000 Hz retest in the "
            "left ear (-35 dB) differs from the first result (-50 dB).\n"
            "The 1000 Hz retest (-35 dB) differs from the first result (-50 dB) by more than 5 dB: a headphone may have "
            "moved, or the room may be noisy. The retest's value stands.\n"
            "1 result is doubtful: drawn faded on the chart and marked \"?\" in the copied table.");
  // A retest with no response differs, by no number of dB.
  c.results[2] = {column_of(1000), 20, true, true, Ear::Left, Doubt::None, 9};
  EXPECT_NE(summary_text(c, 300.0, true).find("The 1000 Hz retest (no response) differs from the first result (-50 dB): a "),
            std::string::npos)
      << summary_text(c, 300.0, true);
}

}  // namespace
}  // namespace audimark
