// One ear at a time in the real window: a stereo output recorded with both
// channels, and a mono one.
#include <gtest/gtest.h>

#include <algorithm>

#include "burst.h"
#include "harness.h"
#include "window_parts.h"

namespace e2e {
namespace {

using audimark::Ear;

TEST(Ears, EachEarsBurstArrivesExactInItsChannelAndTheOtherStaysSilent) {
  SoundServer& pulse = Servers::get().pulse();
  const DefaultSink sink(pulse, "audimark_e2e_stereo", 44100, "float32le", 2);
  Recorder recorder(pulse, 44100, sink.name, 2);
  App app;
  focus(app);
  // Keyboard only: Tab lands on 25 Hz, Shift+Tab on Right, Space chooses it;
  // Tab goes round to 25 Hz, Space takes hold, Up plays 1 dB quieter.
  for (const char* key : {"Tab", "shift+Tab", "space", "Tab", "space"}) tap(app, {key});
  EXPECT_TRUE(tap(app, {"Up"}, "Audimark - 25 Hz @ -41 dB (right ear)")) << app.title();
  tap(app, {"Escape"});
  EXPECT_EQ(stream_specs(pulse, app.process().pid()), std::vector<std::string>{"float32le 2ch 44100Hz"});
  std::this_thread::sleep_for(3500ms);

  // Then the letters, and the wheel on 500 Hz: each ear from its own 40 dB,
  // and the left ear on from where it was.
  const std::vector<Box> grabs = wait_for_level_grabs(app, K500 + 1);
  ASSERT_GT(grabs.size(), K500);
  std::vector<EarBurst> played{{0, 41, Ear::Right}};
  for (const EarBurst& b : play_each_ear(app, grabs[K500], {{"l", 39, Ear::Left}, {"b", 39, Ear::Both}, {"l", 38, Ear::Left}}))
    played.push_back(b);
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.standard_error(), "");
  expect_in_their_ears(recorder.stop(), played);
}

// A mono output: the letters choose nothing, the title names no ear, and the
// burst plays as ever.
TEST(Ears, OnAOneChannelOutputLChangesNothing) {
  Recorder recorder;
  App app;
  focus(app);
  tap(app, {"l"});
  const std::vector<Box> grabs = wait_for_level_grabs(app, K500 + 1);
  ASSERT_GT(grabs.size(), K500);
  EXPECT_TRUE(wheel_over(app, grabs[K500], 4, "Audimark - 500 Hz @ -39 dB")) << app.title();
  std::this_thread::sleep_for(3500ms);
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(match_burst(recorder.stop(), expected_burst(K500, 39)).problem, "");
}

}  // namespace
}  // namespace e2e
