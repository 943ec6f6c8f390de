// When a stall of the machine may excuse damage to a burst in the
// end-to-end runs: only one that overlaps the damage within one period,
// once the damage is taken back by the path's latency, or on a path whose
// sink renders ahead one that ends at the damage, and is long enough to
// explain it once what the path holds is used up; only when the burst's
// start was heard; once per run.
#include <gtest/gtest.h>

#include "stall_watch.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using Clock = StallWatch::Clock;

TEST(StallRule, AStallExcusesOnlyDamageItOverlapsAndCanExplainOncePerRun) {
  const Clock::time_point t0{10s};
  constexpr PathTiming PATH{80.0, 11.6};
  // PulseAudio asked for 200 ms: a queue of 100 to 120 ms, and a null sink
  // 20 ms ahead that renders what a stall of the machine missed as it ends.
  constexpr PathTiming QUEUED{120.0, 5.8, 120.0, 20.0};
  struct Case {
    const char* name;
    PathTiming path;
    std::chrono::milliseconds stall_at;  // from the damage's first sample at the recorder
    double stall_ms, damage_ms;
    bool excused;
  };
  const Case cases[] = {
      {"overlapping and long enough", PATH, -70ms, 25.0, 30.0, true},
      {"the path's latency before, ending as the window opens", PATH, -100ms, 21.0, 5.0, true},
      {"too short for the gap", PATH, -70ms, 20.0, 116.0, false},
      {"a 24 ms stall behind a 100 ms gap", PATH, -60ms, 24.0, 100.0, false},
      // The recorder hears a stall's dropout a path's latency after it: a
      // stall that begins as the damage is heard came too late to cause it.
      {"5 ms after the damage's start, inside the stretch", PATH, 5ms, 40.0, 10.0, false},
      {"after the damage", PATH, 100ms, 40.0, 10.0, false},
      {"long before the damage", PATH, -400ms, 40.0, 10.0, false},
      {"a 25 ms stall on the queued path", QUEUED, -120ms, 25.0, 20.0, false},
      {"a 25 ms stall of the machine, ending as the damage begins", QUEUED, -25ms, 25.0, 20.0, false},
      {"a 90 ms stall, shorter than the queue", QUEUED, -120ms, 90.0, 5.0, false},
      {"a 90 ms stall of the machine, ending at 20 ms of damage", QUEUED, -90ms, 90.0, 20.0, false},
      // The program held off: only the placement a path's latency back fits.
      {"the program held 190 ms, the queue dry 130 ms in", QUEUED, -130ms, 190.0, 20.0, true},
      {"the machine held 120 ms, heard as it ends", QUEUED, -100ms, 120.0, 20.0, true},
      {"the machine held 206 ms: 100 ms zeroed, as a hold of the server showed", QUEUED, -143ms, 205.8, 100.0, true},
      {"the machine held 120 ms, behind 60 ms of damage", QUEUED, -60ms, 120.0, 60.0, false},
      {"a 150 ms stall ending 60 ms into 20 ms of damage", QUEUED, -90ms, 150.0, 20.0, false},
      {"a 110 ms stall that ended 60 ms before the damage", QUEUED, -170ms, 110.0, 10.0, false},
      {"a 200 ms stall behind 50 ms of damage", QUEUED, -220ms, 200.0, 50.0, true},
      // A stall of the machine need not outlast what the sink rendered
      // ahead: 200 ms can zero 100 ms, but not 150.
      {"a 200 ms stall behind 150 ms of damage", QUEUED, -220ms, 200.0, 150.0, false},
      {"the machine held 120 ms, on a path whose sink keeps no time of its own", {120.0, 5.8, 120.0}, -100ms, 120.0,
       20.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Excuses excuses;
    std::string verdict;
    EXPECT_EQ(excuses.take({{t0 + c.stall_at, c.stall_ms}}, {t0, c.damage_ms}, c.path, true, verdict), c.excused)
        << verdict;
    EXPECT_FALSE(verdict.empty()) << "every verdict says why";
  }

  Excuses run;
  std::string verdict;
  const std::vector<StallWatch::Stall> stalls{{t0 - 50ms, 30.0}, {t0 + 5s - 50ms, 30.0}};
  EXPECT_TRUE(run.take(stalls, {t0, 20.0}, PATH, true, verdict)) << verdict;
  EXPECT_FALSE(run.take(stalls, {t0 + 5s, 20.0}, PATH, true, verdict)) << "a second excuse in one run";
  EXPECT_NE(verdict.find("excuses are spent"), std::string::npos) << verdict;

  Excuses two_stretches;
  EXPECT_FALSE(two_stretches.take(stalls, {t0, 20.0, /*stretches=*/2}, PATH, true, verdict))
      << "one stall makes one stretch of damage";
  EXPECT_NE(verdict.find("2 separate stretches"), std::string::npos) << verdict;
  EXPECT_EQ(two_stretches.left(), 1);

  Excuses guessed;
  EXPECT_FALSE(guessed.take(stalls, {t0, 20.0}, PATH, /*start_heard=*/false, verdict))
      << "a start that was guessed places nothing in time";
  EXPECT_EQ(guessed.left(), 1);
}

// A level set again before it sounded: only a stall long enough, that
// overlaps the step in which the audio thread slept, explains it.
TEST(StallRule, AStallAcrossAStepMustOverlapItAndBeLongEnough) {
  const Clock::time_point from{10s}, to = from + 60ms;
  struct Case {
    const char* name;
    std::chrono::milliseconds at;  // from the step's start
    double ms;
    bool found;
  };
  const Case cases[] = {
      {"inside the step, long enough", 10ms, 40.0, true},
      {"begun before the step, ending inside it", -30ms, 40.0, true},
      {"begun at the step's end", 60ms, 40.0, true},
      {"exactly as long as needed", 10ms, 35.0, true},
      {"ending as the step begins", -40ms, 40.0, true},
      {"too short", 10ms, 34.0, false},
      {"ended before the step", -50ms, 40.0, false},
      {"begun after the step", 61ms, 40.0, false},
  };
  for (const Case& c : cases) {
    const std::vector<StallWatch::Stall> stalls{{from - 1s, 500.0}, {from + c.at, c.ms, 1}};
    const auto s = stall_across(stalls, from, to, 35.0);
    EXPECT_EQ(s.has_value(), c.found) << c.name;
    if (s) {
      EXPECT_EQ(s->core, 1) << c.name;
    }
  }
}

}  // namespace
}  // namespace e2e
