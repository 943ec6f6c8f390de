// How the end-to-end matchers measure damage to a recorded burst: the
// stretch a stall must explain, for each way a stream can run dry, found
// to the sample even where the tone repeats itself.
#include <gtest/gtest.h>

#include "burst.h"

namespace e2e {
namespace {

constexpr std::size_t K25 = 0, K500 = 13;
constexpr std::size_t LEAD = 2000;  // silence before the burst in every recording

// Silence, then `burst` with `stretches` done to it: at each burst sample
// `at` (in order), `zeros` put in, then `lost` samples of the burst skipped.
struct Stretch {
  std::size_t at, zeros, lost;
};
std::vector<float> damaged_recording(const std::vector<float>& burst, const std::vector<Stretch>& stretches,
                                     std::size_t keep = SIZE_MAX) {
  std::vector<float> recording(LEAD, 0.0f);
  std::size_t next = 0;
  for (const Stretch& s : stretches) {
    recording.insert(recording.end(), burst.begin() + next, burst.begin() + s.at);
    recording.insert(recording.end(), s.zeros, 0.0f);
    next = s.at + s.lost;
  }
  recording.insert(recording.end(), burst.begin() + next, burst.end());
  recording.resize(std::min(keep, recording.size()));
  return recording;
}

TEST(Damage, EachWayAStreamRunsDryIsMeasuredAsTheStretchItTook) {
  struct Case {
    const char* name;
    std::size_t index;
    std::vector<Stretch> stretches;
    std::size_t damaged;
    int differences;
    const char* says;
  };
  const Case cases[] = {
      {"a gap", K25, {{50000, 1986, 0}}, 1986, 1, "a gap of 1986 samples"},
      {"samples lost", K25, {{50000, 0, 300}}, 300, 1, "300 samples lost"},
      {"a gap, then what came late skipped", K25, {{50000, 1986, 700}}, 1986, 1,
       "a gap of 1986 zero samples, and 700 samples lost"},
      // 500 Hz repeats every 441 samples: only the fade-out, which never
      // repeats, tells this from a loss of 1 or 441 samples.
      {"a 100 ms loss on a tone that repeats every 10 ms", K500, {{50000, 0, 4410}}, 4410, 1, "4410 samples lost"},
      {"a 100 ms gap on the same tone", K500, {{50000, 4410, 0}}, 4410, 1, "a gap of 4410 samples"},
      {"a loss, then a gap", K500, {{40000, 0, 300}, {70000, 1024, 0}}, 300 + 1024, 2,
       "300 samples lost); then differs again at burst sample 70000 (a gap of 1024 samples)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> burst = expected_burst(c.index, 20);
    const BurstMatch m = match_burst(damaged_recording(burst, c.stretches), burst);
    EXPECT_EQ(m.start, LEAD);
    // A loss of whole repeats shows where the first sample differs, which
    // the sine's rounding puts within one repeat of it.
    EXPECT_GE(m.matching, c.stretches[0].at);
    EXPECT_LT(m.matching, c.stretches[0].at + 441);
    EXPECT_EQ(m.damaged, c.damaged);
    EXPECT_EQ(m.differences, c.differences);
    EXPECT_FALSE(m.cut_short);
    EXPECT_NE(m.problem.find(c.says), std::string::npos) << m.problem;
    std::ptrdiff_t shift = 0;
    for (const Stretch& s : c.stretches) shift += static_cast<std::ptrdiff_t>(s.zeros) - static_cast<std::ptrdiff_t>(s.lost);
    EXPECT_EQ(static_cast<std::ptrdiff_t>(m.end), static_cast<std::ptrdiff_t>(LEAD + burst.size()) + shift)
        << "where the burst ends";
  }
}

// The recorder stopped before the burst ended: what it never heard may
// have been damaged, so it counts, after a loss too.
TEST(Damage, ARecordingThatEndsInsideABurstCountsTheMissingRest) {
  const std::vector<float> burst = expected_burst(K500, 20);
  const BurstMatch whole_start = match_burst(damaged_recording(burst, {}, LEAD + 100000), burst);
  EXPECT_TRUE(whole_start.cut_short);
  EXPECT_EQ(whole_start.damaged, burst.size() - 100000);
  EXPECT_EQ(whole_start.differences, 1);
  EXPECT_EQ(whole_start.problem, "recording ends at burst sample 100000");

  const BurstMatch after_a_loss = match_burst(damaged_recording(burst, {{50000, 0, 4410}}, LEAD + 100000), burst);
  EXPECT_TRUE(after_a_loss.cut_short);
  EXPECT_EQ(after_a_loss.damaged, burst.size() - 100000);  // 4410 lost, and the rest after the recording's end
  EXPECT_EQ(after_a_loss.differences, 2);
}

// A graph cycle lost as the burst began leaves nothing of its start to
// find it by: it is found by its fade-in, where it would have begun, and
// compared on to its end; silence, another tone and a burst heard only
// from its plateau on (where the tone repeats) are not found.
TEST(Damage, ABurstWhoseStartNeverArrivedIsFoundWhereItWouldHaveBegun) {
  const std::vector<float> burst = expected_burst(K500, 20);
  const std::vector<float> late = damaged_recording(burst, {{0, 0, 1024}});
  const BurstMatch m = match_burst(late, burst);
  EXPECT_TRUE(m.placed);
  EXPECT_EQ(m.start, LEAD - 1024);
  EXPECT_EQ(m.heard_from, LEAD);
  EXPECT_EQ(m.end, LEAD + burst.size() - 1024);
  EXPECT_EQ(m.damaged, 1024u);
  EXPECT_EQ(m.differences, 1);
  EXPECT_EQ(m.problem, "its first 1024 samples never arrived");

  const BurstMatch then_a_gap = match_burst(damaged_recording(burst, {{0, 0, 1024}, {60000, 1024, 0}}), burst);
  EXPECT_EQ(then_a_gap.start, LEAD - 1024);
  EXPECT_EQ(then_a_gap.damaged, 2048u);
  EXPECT_EQ(then_a_gap.differences, 2);
  EXPECT_EQ(then_a_gap.problem,
            "its first 1024 samples never arrived; then differs again at burst sample 60000 (a gap of 1024 samples)");

  const std::vector<float> from_the_plateau(burst.begin() + 30000, burst.end());
  for (const std::vector<float>& heard : {std::vector<float>(50000, 0.0f), expected_burst(K500 + 1, 20), from_the_plateau}) {
    const BurstMatch none = match_burst(heard, burst);
    EXPECT_FALSE(none.placed);
    EXPECT_EQ(none.problem, "burst not found in the recording");
  }
}

// A chain of level changes as the program plays it: each change (a list of
// levels set together, between two buffers) taken `at` samples after the
// one before; the last burst then plays to its end.
struct Step {
  std::size_t at;
  std::vector<std::int32_t> levels;
};
std::vector<float> played_chain(std::size_t index, std::int32_t first, const std::vector<Step>& steps) {
  audimark::AudioState state;
  state.restart_burst(audimark::TEST_FREQUENCIES_HZ[index], first);
  std::vector<float> recording(LEAD, 0.0f);
  for (const Step& step : steps) {
    for (std::size_t i = 0; i < step.at; ++i) recording.push_back(state.next_sample());
    for (const std::int32_t level : step.levels) state.restart_burst(audimark::TEST_FREQUENCIES_HZ[index], level);
  }
  for (std::size_t i = 0; i < state.burst_samples; ++i) recording.push_back(state.next_sample());
  return recording;
}

// On the PulseAudio path the audio thread fills a few buffers at once, then
// sleeps about 20 ms: two levels set within one sleep fall between two of
// its buffers, and the first of them never sounds; the one before it fades
// out under the second. The chain of titles still names both.
TEST(Chain, ALevelSetAgainBeforeItsFirstSampleNeverSoundsAndTheNextBeginsInItsPlace) {
  constexpr std::size_t K80 = 5;
  struct Case {
    const char* name;
    std::vector<Step> played;
    std::vector<std::size_t> unheard;  // chain indices
    const char* says;  // the start of the problem; empty when it matches
  };
  const std::vector<Case> cases = {
      {"each level a few buffers long", {{768, {47}}, {1024, {53}}, {512, {60}}}, {}, ""},
      {"one set again at once", {{768, {47}}, {1024, {53, 60}}}, {2}, ""},
      {"two set again at once", {{256, {47, 53, 60}}}, {1, 2}, ""},
      // The burst replaced 512 samples ago still fades, so the one that
      // replaced it, not yet audible, stops where it is.
      {"one set again at once while a fade-out runs", {{256, {47}}, {512, {53, 60}}}, {2}, ""},
      {"a level no title showed",
       {{768, {47}}, {1024, {50}}, {512, {60}}},
       {},
       "burst 2 of the chain (80 Hz at -53 dB) does not begin where the one before departs, 1025 samples into it "
       "(-50 dB begins there)"},
  };
  const std::vector<Change> chain = {{K80, 40}, {K80, 47}, {K80, 53}, {K80, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> recording = played_chain(K80, 40, c.played);
    const BurstMatch m = match_changes(recording, chain, audimark::SAMPLE_RATE_HZ, /*unheard_allowed=*/true);
    if (*c.says == '\0') {
      EXPECT_EQ(m.problem, "");
      EXPECT_EQ(m.unheard, c.unheard);
      EXPECT_EQ(m.matching, audimark::TONE_SAMPLES) << "the last burst whole";
      const BurstMatch strict = match_changes(recording, chain);
      EXPECT_EQ(strict.problem.empty(), c.unheard.empty()) << "where no level may go unheard: " << strict.problem;
    } else {
      EXPECT_EQ(m.problem, c.says);
    }
  }
}

}  // namespace
}  // namespace e2e
