// How the end-to-end matchers measure damage to a recorded burst: the
// stretch a stall must explain, for each way a stream can run dry.
#include <gtest/gtest.h>

#include "burst.h"

namespace e2e {
namespace {

TEST(Damage, EachWayAStreamRunsDryIsMeasuredAsTheStretchItTook) {
  // 25 Hz repeats every 1764 samples, longer than any loss below.
  const std::vector<float> burst = expected_burst(0, 0);
  constexpr std::size_t AT = 50000;
  struct Case {
    const char* name;
    std::size_t zeros, lost;  // put in at AT, then skipped of the burst
    std::size_t damaged;
    const char* says;
  };
  const Case cases[] = {
      {"a gap", 1986, 0, 1986, "a gap of 1986 samples"},
      {"samples lost", 0, 300, 300, "300 samples lost"},
      {"a gap, then what came late skipped", 1986, 700, 1986, "a gap of 1986 zero samples, and 700 samples lost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> recording(1000, 0.0f);
    recording.insert(recording.end(), burst.begin(), burst.begin() + AT);
    recording.insert(recording.end(), c.zeros, 0.0f);
    recording.insert(recording.end(), burst.begin() + AT + c.lost, burst.end());
    const BurstMatch m = match_burst(recording, burst);
    EXPECT_EQ(m.start, 1000u);
    EXPECT_EQ(m.matching, AT);
    EXPECT_EQ(m.damaged, c.damaged);
    EXPECT_NE(m.problem.find(c.says), std::string::npos) << m.problem;
  }
}

// A graph cycle lost as the burst began leaves nothing of its start to
// find it by: it is found where it begins in the recording, so that its
// damage has a time, while silence and another tone are still not found.
TEST(Damage, ABurstWhoseStartNeverArrivedIsFoundWhereItBegins) {
  const std::vector<float> burst = expected_burst(13, 39);
  std::vector<float> recording(1000, 0.0f);
  recording.insert(recording.end(), burst.begin() + 1024, burst.end());
  const BurstMatch m = match_burst(recording, burst);
  EXPECT_TRUE(m.placed);
  EXPECT_EQ(m.start, 1000u);
  EXPECT_EQ(m.damaged, 1024u);
  EXPECT_EQ(m.problem, "its first 1024 samples never arrived");

  const std::vector<float> other = expected_burst(14, 39);
  for (const std::vector<float>& heard : {std::vector<float>(50000, 0.0f), other}) {
    const BurstMatch none = match_burst(heard, burst);
    EXPECT_FALSE(none.placed);
    EXPECT_EQ(none.problem, "burst not found in the recording");
  }
}

}  // namespace
}  // namespace e2e
