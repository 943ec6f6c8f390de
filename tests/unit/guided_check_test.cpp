// The guided check's procedure against simulated listeners, on a simulated
// clock: no window, no sound, no waiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "check/guided_check.h"

namespace audimark {
namespace {

std::size_t index_of(std::int32_t hz) {
  return static_cast<std::size_t>(std::find(TEST_FREQUENCIES_HZ.begin(), TEST_FREQUENCIES_HZ.end(), hz) -
                                  TEST_FREQUENCIES_HZ.begin());
}

std::vector<std::int32_t> frequencies(const std::vector<std::size_t>& order) {
  std::vector<std::int32_t> hz;
  for (const std::size_t i : order) hz.push_back(TEST_FREQUENCIES_HZ[i]);
  return hz;
}

const std::vector<std::size_t> DEFAULT_ORDER = check_order(false, [](std::size_t) { return true; });

// A simulated listener: how likely a tone is heard, and how often the
// listener presses anyway, once per presentation and once per gap.
struct Listener {
  std::function<double(std::int32_t hz, std::int32_t level_db)> p_heard;
  double random_press = 0.0;
};

struct CheckRun {
  std::vector<CheckResult> results;
  std::vector<Cue> played;
  int gap_presses = 0;  // presses the listener made while nothing sounded
  int false_responses = 0;
  double seconds = 0.0;
  bool ended = false;
};

// Runs one whole check with `listener`, pressing 300 to 600 ms after a tone
// starts when it hears it.
CheckRun simulate(const Listener& listener, std::int32_t loudest_db, std::uint64_t seed,
             const std::vector<std::size_t>& order = DEFAULT_ORDER) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  CheckRun run;
  Check c = start_check(Ear::Left, loudest_db, ToneShape::Presentation, order, false, 0.0, u(rng));
  std::optional<double> press_at;
  double gap_seen = -1.0;
  for (int steps = 0; steps < 100000 && !c.done(); ++steps) {
    double now = next_deadline(c);
    const bool pressing = press_at && *press_at <= now;
    if (pressing) now = *press_at, press_at.reset();
    const CheckStep s = step(c, {now, pressing, std::nullopt, u(rng)});
    if (s.tone) {
      run.played.push_back(*s.tone);
      const double p = listener.p_heard(TEST_FREQUENCIES_HZ[s.tone->index], s.tone->level_db);
      if (u(rng) < p || u(rng) < listener.random_press) press_at = now + 0.3 + 0.3 * u(rng);
    }
    if (c.stage == CheckStage::Waiting && c.stage_ends != gap_seen && !press_at) {
      gap_seen = c.stage_ends;
      if (u(rng) < listener.random_press) {
        press_at = now + (c.stage_ends - now) * 0.99 * u(rng);
        ++run.gap_presses;
      }
    }
  }
  run.results = c.results;
  run.false_responses = c.false_responses;
  run.seconds = c.finished_at - c.started;
  run.ended = c.done();
  return run;
}

// Hears every tone at or louder than its threshold for the frequency.
Listener fixed(std::function<double(std::int32_t hz)> threshold, double random_press = 0.0) {
  return {[threshold](std::int32_t hz, std::int32_t level) { return level <= threshold(hz) ? 1.0 : 0.0; },
          random_press};
}

// What a listener who hears exactly up to `threshold` must get: the
// quietest level it hears on the procedure's grid (40 dB, then 5 dB steps,
// clamped at Loudest and 120), or no response.
std::optional<std::int32_t> grid_threshold(double threshold, std::int32_t loudest_db) {
  std::optional<std::int32_t> quietest;
  for (std::int32_t level = loudest_db; level <= MAX_LEVEL_DB; level += 5)
    if (level <= threshold) quietest = level;
  return quietest;
}

double sloping(std::int32_t hz) { return 70.0 - 8.0 * std::log2(hz / 125.0); }

struct DeterministicCase {
  const char* name;
  std::function<double(std::int32_t)> threshold;
  std::int32_t loudest_db;
};

TEST(GuidedCheck, DeterministicListenersGetTheQuietestLevelTheyHearOnTheGrid) {
  const DeterministicCase cases[] = {
      {"fixed 50 dB everywhere", [](std::int32_t) { return 50.0; }, 20},
      {"fixed, off the grid", [](std::int32_t hz) { return hz == 1000 ? 62.0 : 33.0; }, 20},
      {"sloping loss", sloping, 20},
      {"no response at 8 kHz", [](std::int32_t hz) { return hz == 8000 ? -1.0 : 45.0; }, 20},
      {"hears everything: 120", [](std::int32_t) { return 200.0; }, 20},
      {"quieter than 40 needed: Loudest 60", [](std::int32_t) { return 65.0; }, 60},
      {"hears only at full scale, Loudest 0", [](std::int32_t) { return 0.0; }, 0},
  };
  for (const DeterministicCase& k : cases) {
    const CheckRun run = simulate(fixed(k.threshold), k.loudest_db, 1);
    ASSERT_TRUE(run.ended) << k.name;
    ASSERT_EQ(run.results.size(), DEFAULT_ORDER.size()) << k.name;
    for (const CheckResult& r : run.results) {
      const std::int32_t hz = TEST_FREQUENCIES_HZ[r.index];
      const std::optional<std::int32_t> want = grid_threshold(k.threshold(hz), k.loudest_db);
      EXPECT_EQ(r.no_response, !want) << k.name << " at " << hz;
      EXPECT_EQ(r.level_db, want.value_or(k.loudest_db)) << k.name << " at " << hz;
    }
    EXPECT_EQ(run.false_responses, 0) << k.name;
  }
}

struct Accuracy {
  int results = 0, exact = 0, within5 = 0, within10 = 0, no_response = 0, played_louder = 0;
  double presentations = 0.0, seconds = 0.0;
  int runs = 0, false_responses = 0, gap_presses = 0;
};

// Runs `runs` seeded checks; `threshold_of` gives each run's threshold per
// frequency (the level heard half the time, or always, by the listener).
Accuracy measure(int runs, std::int32_t loudest_db,
                 const std::function<Listener(std::mt19937_64&, std::function<double(std::int32_t)>&)>& make) {
  Accuracy a;
  for (int seed = 0; seed < runs; ++seed) {
    std::mt19937_64 rng(1000 + seed);
    std::function<double(std::int32_t)> threshold;
    const Listener listener = make(rng, threshold);
    const CheckRun run = simulate(listener, loudest_db, static_cast<std::uint64_t>(seed));
    EXPECT_TRUE(run.ended);
    ++a.runs;
    a.seconds += run.seconds;
    a.presentations += static_cast<double>(run.played.size());
    a.false_responses += run.false_responses;
    a.gap_presses += run.gap_presses;
    for (const Cue& cue : run.played)
      if (cue.level_db < loudest_db || cue.level_db > MAX_LEVEL_DB) ++a.played_louder;
    for (const CheckResult& r : run.results) {
      const double t = threshold(TEST_FREQUENCIES_HZ[r.index]);
      const double error = std::fabs(r.level_db - t);
      ++a.results;
      a.no_response += r.no_response;
      const std::optional<std::int32_t> grid = grid_threshold(t, loudest_db);
      a.exact += r.no_response ? !grid : r.level_db == grid;
      a.within5 += !r.no_response && error <= 5.0;
      a.within10 += !r.no_response && error <= 10.0;
    }
  }
  return a;
}

void print_row(const char* name, const Accuracy& a) {
  std::printf("| %-44s | %5d | %6.1f %% | %6.1f %% | %6.1f %% | %6.1f %% | %5.1f | %6.1f s | %4d / %4d |\n", name, a.runs,
              100.0 * a.exact / a.results, 100.0 * a.within5 / a.results, 100.0 * a.within10 / a.results, 100.0 * a.no_response / a.results,
              a.presentations / a.results, a.seconds / a.runs, a.false_responses, a.gap_presses);
}

// 50 % heard at T, 10 % per dB either side; T drawn per run and frequency
// between 25 and 75 dB, on the procedure's 5 dB grid or anywhere.
Listener psychometric(std::mt19937_64& rng, std::function<double(std::int32_t)>& threshold, double random_press,
                      bool on_grid = true) {
  std::uniform_real_distribution<double> t(25.0, 75.0);
  std::vector<double> per_frequency(FREQUENCY_COUNT);
  for (double& v : per_frequency) v = on_grid ? 5.0 * std::round(t(rng) / 5.0) : t(rng);
  threshold = [per_frequency](std::int32_t hz) { return per_frequency[index_of(hz)]; };
  return {[per_frequency](std::int32_t hz, std::int32_t level) {
            return std::clamp(0.5 + 0.1 * (per_frequency[index_of(hz)] - level), 0.0, 1.0);
          },
          random_press};
}

TEST(GuidedCheck, SimulatedListenersTable) {
  constexpr int RUNS = 1000;
  constexpr std::int32_t LOUDEST = 20;
  std::printf("| %-44s | %5s | %8s | %8s | %8s | %8s | %5s | %8s | %11s |\n", "listener", "runs", "on grid", "<= 5 dB",
              "<= 10 dB", "NR", "tones", "per ear", "false/gap");

  const Accuracy fixed_50 = measure(RUNS, LOUDEST, [](std::mt19937_64&, auto& threshold) {
    threshold = [](std::int32_t) { return 50.0; };
    return fixed(threshold);
  });
  print_row("fixed threshold, 50 dB", fixed_50);
  EXPECT_EQ(fixed_50.exact, fixed_50.results);

  const Accuracy slope = measure(RUNS, LOUDEST, [](std::mt19937_64&, auto& threshold) {
    threshold = sloping;
    return fixed(threshold);
  });
  print_row("sloping loss, 70 dB at 125 Hz to 22 at 8 kHz", slope);
  EXPECT_EQ(slope.exact, slope.results);

  const Accuracy deaf_8k = measure(RUNS, LOUDEST, [](std::mt19937_64&, auto& threshold) {
    threshold = [](std::int32_t hz) { return hz == 8000 ? -1.0 : 45.0; };
    return fixed(threshold);
  });
  print_row("no response at 8 kHz, 45 dB elsewhere", deaf_8k);
  EXPECT_EQ(deaf_8k.no_response, deaf_8k.runs);
  EXPECT_EQ(deaf_8k.exact, deaf_8k.results);

  const Accuracy psycho = measure(RUNS, LOUDEST, [](std::mt19937_64& rng, auto& threshold) {
    return psychometric(rng, threshold, 0.0);
  });
  print_row("psychometric, 50 % at T, 10 %/dB", psycho);
  EXPECT_GE(psycho.within5, psycho.results * 95 / 100);
  EXPECT_EQ(psycho.false_responses, 0);

  // Between two levels of the grid the louder one often wins the race to
  // two responses: 5 dB steps, and a listener who goes from never to always
  // within 10 dB, put it up to 10 dB from T.
  const Accuracy anywhere = measure(RUNS, LOUDEST, [](std::mt19937_64& rng, auto& threshold) {
    return psychometric(rng, threshold, 0.0, false);
  });
  print_row("psychometric, T anywhere between the steps", anywhere);
  EXPECT_EQ(anywhere.within10, anywhere.results);

  const Accuracy pressing = measure(RUNS, LOUDEST, [](std::mt19937_64& rng, auto& threshold) {
    return psychometric(rng, threshold, 0.1);
  });
  print_row("psychometric, and presses at random 10 %", pressing);
  // Random presses in answer windows pass for hearing: thresholds drift
  // quieter, but stay near. Those in gaps are counted, never taken as heard.
  EXPECT_GE(pressing.within10, pressing.results * 90 / 100);
  EXPECT_EQ(pressing.false_responses, pressing.gap_presses);

  for (const Accuracy* a : {&fixed_50, &slope, &deaf_8k, &psycho, &anywhere, &pressing}) EXPECT_EQ(a->played_louder, 0);
}

TEST(GuidedCheck, NothingIsPlayedLouderThanLoudestWhateverTheListenerDoes) {
  for (const std::int32_t loudest : {0, 17, 20, 45, 60}) {
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
      std::mt19937_64 rng(seed);
      std::function<double(std::int32_t)> threshold;
      const CheckRun run = simulate(psychometric(rng, threshold, 0.3), loudest, seed);
      ASSERT_TRUE(run.ended);
      for (const Cue& cue : run.played) {
        EXPECT_GE(cue.level_db, loudest);
        EXPECT_LE(cue.level_db, MAX_LEVEL_DB);
      }
      for (const CheckResult& r : run.results) EXPECT_GE(r.level_db, loudest);
    }
  }
}

TEST(GuidedCheck, OrderIsOneKilohertzUpwardsRetestDownwardsAndOnlyWhatTheOutputCarries) {
  auto all = [](std::size_t) { return true; };
  EXPECT_EQ(frequencies(check_order(false, all)),
            (std::vector<std::int32_t>{1000, 2000, 4000, 8000, 1000, 500, 250, 125}));
  EXPECT_EQ(frequencies(check_order(true, all)),
            (std::vector<std::int32_t>{1000, 1250, 1600, 2000, 2500, 3150, 3500, 4000, 5000, 6300, 7000, 8000, 9000,
                                       10000, 11000, 12500, 16000, 1000, 800, 630, 500, 400, 315, 250, 200, 160, 125,
                                       100, 80, 63, 50, 40, 31, 25}));
  // A 16 kHz output carries up to 7 kHz.
  auto at_16k = [](std::size_t i) { return carries(16000, TEST_FREQUENCIES_HZ[i]); };
  EXPECT_EQ(frequencies(check_order(false, at_16k)), (std::vector<std::int32_t>{1000, 2000, 4000, 1000, 500, 250, 125}));
}

// One frequency, driven by hand: a tone, then presses at chosen moments.
struct Manual {
  Check c = start_check(Ear::Right, 20, ToneShape::Presentation, {index_of(1000)}, false, 0.0, 0.5);
  // Runs to the next tone; its start time.
  double next_tone() {
    const double t = next_deadline(c);
    const CheckStep s = step(c, {t, false, std::nullopt, 0.5});
    EXPECT_TRUE(s.tone.has_value());
    return t;
  }
  CheckStep at(double t, bool press = false) { return step(c, {t, press, std::nullopt, 0.5}); }
};

TEST(GuidedCheck, APressCountsDuringTheToneAndForOneAndAHalfSecondsAfterItOtherwiseItIsFalse) {
  struct Case {
    const char* name;
    double after_start;  // seconds after the tone starts
    bool counts;
  };
  const Case cases[] = {
      {"at once", 0.0, true},
      {"as the tone ends", 1.5, true},
      {"as the window closes", 3.0, true},
      {"just after the window", 3.01, false},
  };
  for (const Case& k : cases) {
    Manual m;
    const double t0 = m.next_tone();
    EXPECT_EQ(m.c.level_db, 40);
    if (k.after_start <= 3.0) {
      m.at(t0 + k.after_start, true);
      m.at(next_deadline(m.c));
    } else {
      m.at(next_deadline(m.c));
      m.at(t0 + k.after_start, true);
    }
    EXPECT_EQ(m.c.level_db, k.counts ? 50 : 35) << k.name;
    EXPECT_EQ(m.c.false_responses, k.counts ? 0 : 1) << k.name;
  }
}

TEST(GuidedCheck, GapsAreRandomBetweenOneAndAHalfAndThreeAndAHalfSecondsAfterTheWindow) {
  for (const double random : {0.0, 0.5, 0.999}) {
    Check c = start_check(Ear::Left, 20, ToneShape::Pulsed, {index_of(1000)}, false, 10.0, random);
    EXPECT_DOUBLE_EQ(next_deadline(c), 10.0 + 1.5 + 2.0 * random);
    const double t0 = next_deadline(c);
    const CheckStep s = step(c, {t0, false, std::nullopt, random});
    ASSERT_TRUE(s.tone.has_value());
    EXPECT_EQ(s.tone->shape, ToneShape::Pulsed);
    EXPECT_EQ(s.tone->ear, Ear::Left);
    const double window_end = t0 + 5 * 0.225 + 1.5;
    EXPECT_NEAR(next_deadline(c), window_end, 1e-3);
    step(c, {next_deadline(c), false, std::nullopt, random});
    EXPECT_NEAR(next_deadline(c), window_end + 1.5 + 2.0 * random, 1e-3);
  }
}

TEST(GuidedCheck, AnInterruptedPresentationCountsForNothing) {
  Manual m;
  const double t0 = m.next_tone();
  m.at(t0 + 0.4, true);  // heard, but the output goes away before the window closes
  restart_presentation(m.c, t0 + 1.0, 0.0);
  EXPECT_EQ(m.c.stage, CheckStage::Waiting);
  EXPECT_DOUBLE_EQ(next_deadline(m.c), t0 + 2.5);
  const CheckStep s = m.at(next_deadline(m.c));
  ASSERT_TRUE(s.tone.has_value());
  EXPECT_EQ(s.tone->level_db, 40) << "the same level again";
}

TEST(GuidedCheck, TheHeadphoneCheckNeedsTwoRightAnswersInARowAndSaysWhenASideIsWrong) {
  Check c = start_check(Ear::Left, 20, ToneShape::Presentation, DEFAULT_ORDER, true, 0.0, 0.0);
  EXPECT_EQ(c.stage, CheckStage::Headphones);
  double now = 0.0;
  // Plays a headphone tone on the side `random` picks; returns that side.
  auto tone = [&](double random) {
    now = next_deadline(c);
    const CheckStep s = step(c, {now, false, std::nullopt, random});
    EXPECT_TRUE(s.tone.has_value());
    EXPECT_EQ(s.tone->index, index_of(1000));
    EXPECT_EQ(s.tone->level_db, 40);
    return s.tone->ear;
  };
  auto answer = [&](Ear side) {
    now += 0.5;
    return step(c, {now, false, side, 0.5});
  };
  auto other = [](Ear e) { return e == Ear::Left ? Ear::Right : Ear::Left; };

  Ear side = tone(0.2);
  EXPECT_EQ(side, Ear::Left);
  EXPECT_FALSE(answer(side).wrong_side);
  side = tone(0.7);
  EXPECT_EQ(side, Ear::Right);
  EXPECT_TRUE(answer(other(side)).wrong_side) << "one wrong answer starts the count again";
  EXPECT_EQ(c.stage, CheckStage::Headphones);
  EXPECT_FALSE(answer(side).wrong_side) << "no second answer to the same tone";
  EXPECT_EQ(c.right_in_a_row, 0);
  EXPECT_GE(next_deadline(c), now - 1.0 + 1.5 + 1.0) << "the next tone waits for this one to end";
  side = tone(0.1);
  answer(side);
  EXPECT_EQ(c.stage, CheckStage::Headphones);
  side = tone(0.9);
  answer(side);
  EXPECT_EQ(c.stage, CheckStage::Waiting) << "two right in a row";
  EXPECT_EQ(c.false_responses, 0);
  EXPECT_TRUE(c.results.empty());
}

TEST(GuidedCheck, TheRetestIsMarkedAndADifferenceOfMoreThanFiveDecibelsIsNoted) {
  struct Case {
    double first, retest;
    bool differs;
  };
  for (const Case k : {Case{50, 50, false}, Case{50, 55, false}, Case{50, 65, true}, Case{-1, 45, true}}) {
    // The listener's 1 kHz threshold moves after the first 1 kHz result.
    int results_seen = 0;
    Listener moving{[&](std::int32_t hz, std::int32_t level) {
      const double t = hz != 1000 ? 40.0 : results_seen == 0 ? k.first : k.retest;
      return level <= t ? 1.0 : 0.0;
    }};
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Check c = start_check(Ear::Left, 20, ToneShape::Presentation, DEFAULT_ORDER, false, 0.0, 0.5);
    std::optional<double> press_at;
    while (!c.done()) {
      double now = next_deadline(c);
      const bool pressing = press_at && *press_at <= now;
      if (pressing) now = *press_at, press_at.reset();
      const CheckStep s = step(c, {now, pressing, std::nullopt, u(rng)});
      if (s.found) ++results_seen;
      if (s.tone && moving.p_heard(TEST_FREQUENCIES_HZ[s.tone->index], s.tone->level_db) > 0.5) press_at = now + 0.4;
    }
    const auto pair = retest_pair(c);
    ASSERT_TRUE(pair.has_value());
    EXPECT_FALSE(pair->first.retest);
    EXPECT_TRUE(pair->second.retest);
    EXPECT_EQ(pair->second.level_db, static_cast<std::int32_t>(k.retest));
    EXPECT_EQ(retest_differs(c), k.differs) << k.first << " then " << k.retest;
  }
}

}  // namespace
}  // namespace audimark
