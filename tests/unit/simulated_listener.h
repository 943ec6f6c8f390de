// Simulated listeners for the guided check's procedure, on a simulated
// clock: each runs whole checks through start_check, step and
// next_deadline as the window does, with no window, no sound and no waiting.
// And drivers by hand: a search answered from a string, one frequency's
// check stepped at chosen moments.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "check/guided_check.h"

namespace audimark::simulated {

using Thresholds = std::array<double, FREQUENCY_COUNT>;

// A kind of listener. A tone at `level` (dB below full scale) is heard with
// chance (1 - lapse) / (1 + exp((level - T) / slope)): half the time at the
// threshold T less the lapses, a step when the slope is 0. Presses made
// regardless of any tone come at random moments, on average every
// `false_press_seconds` (never when 0).
struct Kind {
  const char* name;
  double slope_db = 2.0;
  double lapse = 0.0;
  double false_press_seconds = 0.0;
  // Seconds from a tone's start to the ear, which the procedure is told.
  double output_delay = 0.0;
  // Each run's thresholds.
  std::function<Thresholds(std::mt19937_64&)> thresholds;
  // Instead of the slope: whether the `nth` tone at a frequency (from 1) at
  // `level` is heard.
  std::function<bool(double threshold, std::int32_t level, int nth)> script;
  bool responds = true;  // false: presses only at random
};

// An ear anywhere from 25 to 95 dB: a level for 1 kHz, then a random walk
// of about 6 dB per octave outwards, between the octaves in a straight line
// over log frequency.
inline Thresholds smooth_ear(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> base(25.0, 95.0);
  std::normal_distribution<double> walk(0.0, 6.0);
  // 31.25 Hz to 16 kHz, 1 kHz at 5.
  std::array<double, 10> octave{};
  octave[5] = base(rng);
  for (int k = 6; k < 10; ++k) octave[k] = std::clamp(octave[k - 1] + walk(rng), 25.0, 95.0);
  for (int k = 4; k >= 0; --k) octave[k] = std::clamp(octave[k + 1] + walk(rng), 25.0, 95.0);
  Thresholds t{};
  for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) {
    const double x = std::clamp(std::log2(TEST_FREQUENCIES_HZ[i] / 31.25), 0.0, 9.0);
    const auto k = std::min(static_cast<std::size_t>(x), std::size_t{8});
    t[i] = octave[k] + (octave[k + 1] - octave[k]) * (x - static_cast<double>(k));
  }
  return t;
}

// 50 to 95 dB, with 4 kHz 30 dB louder than its neighbours.
inline Thresholds notched_ear(std::mt19937_64& rng) {
  Thresholds t{};
  t.fill(std::uniform_real_distribution<double>(55.0, 95.0)(rng));
  for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i)
    if (TEST_FREQUENCIES_HZ[i] == 4000) t[i] -= 30.0;
  return t;
}

inline Thresholds flat_ear(double level) {
  Thresholds t{};
  t.fill(level);
  return t;
}

// The listener that made the procedure loop before the 3-of-5 rule: its
// threshold is 50 dB, but it missed the 2nd and 3rd tones at 50 dB and the
// 2nd at 45 dB.
inline bool early_misses(double threshold, std::int32_t level, int nth) {
  if ((level == 50 && (nth == 2 || nth == 3)) || (level == 45 && nth == 2)) return false;
  return level <= threshold;
}

// The kinds the procedure is measured against.
inline std::vector<Kind> listener_kinds() {
  const auto smooth = [](std::mt19937_64& rng) { return smooth_ear(rng); };
  return {
      {"slope 1 dB", 1.0, 0.0, 0.0, 0.0, smooth, {}, true},
      {"typical: slope 2 dB, 3 % lapses", 2.0, 0.03, 0.0, 0.0, smooth, {}, true},
      {"shallow: slope 3 dB, 10 % lapses", 3.0, 0.10, 0.0, 0.0, smooth, {}, true},
      {"slope 1 dB, 10 % lapses, false press / 20 s", 1.0, 0.10, 20.0, 0.0, smooth, {}, true},
      {"typical, false press / 20 s", 2.0, 0.03, 20.0, 0.0, smooth, {}, true},
      {"shallow, false press / 20 s", 3.0, 0.10, 20.0, 0.0, smooth, {}, true},
      {"typical, output 300 ms late", 2.0, 0.03, 0.0, 0.3, smooth, {}, true},
      {"typical, 4 kHz 30 dB down", 2.0, 0.03, 0.0, 0.0, [](std::mt19937_64& rng) { return notched_ear(rng); }, {}, true},
      {"scripted: early misses at 50 and 45 dB", 0.0, 0.0, 0.0, 0.0, [](std::mt19937_64&) { return flat_ear(50.0); },
       early_misses, true},
  };
}

// Presses at random moments, every 2.5 s on average, whatever sounds.
inline Kind random_presser() {
  return {"presses at random every 2.5 s", 0.0, 0.0, 2.5, 0.0, [](std::mt19937_64& rng) { return smooth_ear(rng); }, {},
          false};
}

// What one check found, and what it took.
struct SimulatedRun {
  Thresholds thresholds{};
  std::vector<CheckResult> results;
  std::vector<int> tones;  // per result, the tones its frequency took
  double seconds = 0.0;
  bool ended = false;
  std::vector<double> gaps;  // from a tone's end at the ear to the next tone's start
  std::vector<Cue> played;
};

// A frequency past this many tones is taken as one that never ends.
inline constexpr int ENDLESS_TONES = 10000;

// One whole check of one ear, seeded. The listener presses 300 to 600 ms
// after a tone reaches the ear, when it hears it.
inline SimulatedRun simulate(const Kind& kind, std::int32_t loudest_db, std::uint64_t seed, const std::vector<std::size_t>& order,
                    std::function<void(const Check&, const CheckStep&)> watch = {}) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  SimulatedRun run;
  run.thresholds = kind.thresholds(rng);
  Check c = start_check(Ear::Left, loudest_db, ToneShape::Presentation, order, false, 0.0, u(rng));
  c.output_delay = kind.output_delay;
  constexpr double NEVER = std::numeric_limits<double>::infinity();
  auto next_false = [&](double now) {
    return kind.false_press_seconds > 0.0 ? now - kind.false_press_seconds * std::log(1.0 - u(rng)) : NEVER;
  };
  double press_at = NEVER, false_at = next_false(0.0), last_tone_end = -1.0;
  int tones_here = 0;
  std::array<std::array<int, MAX_LEVEL_DB + 1>, FREQUENCY_COUNT> nth{};
  while (!c.done() && tones_here < ENDLESS_TONES) {
    double now = next_deadline(c);
    bool pressing = false;
    if (std::min(press_at, false_at) <= now) {
      now = std::min(press_at, false_at);
      pressing = true;
      if (press_at == now) press_at = NEVER;
      else false_at = next_false(now);
    }
    const CheckStep s = step(c, {now, pressing, std::nullopt, u(rng)});
    if (watch) watch(c, s);
    if constexpr (requires { s.stop_tone; })
      if (s.stop_tone) last_tone_end = std::min(last_tone_end, now + kind.output_delay);
    if (s.tone) {
      ++tones_here;
      run.played.push_back(*s.tone);
      const double at_ear = now + kind.output_delay;
      if (last_tone_end >= 0.0) run.gaps.push_back(at_ear - last_tone_end);
      last_tone_end = at_ear + presentation_seconds(ToneShape::Presentation);
      const double t = run.thresholds[s.tone->index];
      const std::int32_t level = s.tone->level_db;
      const int n = ++nth[s.tone->index][static_cast<std::size_t>(level)];
      bool heard = false;
      if (kind.script) heard = kind.script(t, level, n);
      else if (kind.responds) {
        const double p = kind.slope_db > 0.0 ? 1.0 / (1.0 + std::exp((level - t) / kind.slope_db)) : level <= t ? 1.0 : 0.0;
        heard = u(rng) < p * (1.0 - kind.lapse);
      }
      // A tone heard while a random press is due is answered once.
      if (heard) press_at = at_ear + 0.3 + 0.3 * u(rng);
    }
    if (s.found) {
      run.results.push_back(*s.found);
      run.tones.push_back(tones_here);
      tones_here = 0;
      for (auto& levels : nth) levels.fill(0);
    }
  }
  run.ended = c.done();
  run.seconds = (run.ended ? c.finished_at : next_deadline(c)) - c.started;
  return run;
}

// Figures over many runs of one kind.
struct Figures {
  int runs = 0, ended = 0, results = 0, within5 = 0, within10 = 0;
  int most_tones = 0;
  std::vector<double> seconds;
  double median_seconds() const {
    std::vector<double> s = seconds;
    if (s.empty()) return 0.0;
    std::nth_element(s.begin(), s.begin() + static_cast<long>(s.size() / 2), s.end());
    return s[s.size() / 2];
  }
  double share5() const { return results ? 100.0 * within5 / results : 0.0; }
  double share10() const { return results ? 100.0 * within10 / results : 0.0; }
};

inline void add(Figures& f, const SimulatedRun& run) {
  ++f.runs;
  f.ended += run.ended;
  if (run.ended) f.seconds.push_back(run.seconds);
  for (std::size_t k = 0; k < run.results.size(); ++k) {
    const CheckResult& r = run.results[k];
    const double error = std::fabs(r.level_db - run.thresholds[r.index]);
    ++f.results;
    f.within5 += !r.no_response && error <= 5.0;
    f.within10 += !r.no_response && error <= 10.0;
    f.most_tones = std::max(f.most_tones, run.tones[k]);
  }
  if (!run.ended) f.most_tones = std::max(f.most_tones, ENDLESS_TONES);
}

// By hand: the column of each frequency in an order.
inline std::vector<std::int32_t> frequencies(const std::vector<std::size_t>& order) {
  std::vector<std::int32_t> hz;
  for (const std::size_t i : order) hz.push_back(TEST_FREQUENCIES_HZ[i]);
  return hz;
}

// Answers a search from `start` with `answers` ('h' heard, 'm' missed); the
// levels it presented, and its outcome if it came.
struct Searched {
  std::vector<std::int32_t> levels;
  std::optional<SearchOutcome> outcome;
};
inline Searched search(std::int32_t start, std::int32_t loudest, const std::string& answers, int cap = FIRST_SEARCH_CAP) {
  ThresholdSearch s = start_search(start, loudest, cap);
  Searched out;
  for (const char a : answers) {
    out.levels.push_back(s.level_db);
    if ((out.outcome = answer(s, a == 'h'))) break;
  }
  return out;
}

// One frequency driven by hand on a clock of our own.
struct Manual {
  Check c = start_check(Ear::Right, 20, ToneShape::Presentation, {column_of(1000)}, false, 0.0, 0.0);
  CheckStep at(double t, bool press = false, double random = 0.5) { return step(c, {t, press, std::nullopt, random}); }
  double next_tone(double random = 0.5) {  // runs to the next presentation; its start
    const double t = next_deadline(c);
    EXPECT_EQ(c.stage, CheckStage::Waiting);
    at(t, false, random);
    return t;
  }
};

}  // namespace audimark::simulated
