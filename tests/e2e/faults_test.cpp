// The running program when things go wrong around it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "burst.h"
#include "harness.h"
#include "twenty_bursts.h"
#include "window_parts.h"

namespace e2e {
namespace {

// The sound server stops under the running program, then comes back: one
// line on standard error, the window says that no sound goes out and names
// no burst while none plays, and the server's return brings sound back with
// nothing for the user to do.
TEST(Faults, SoundServerDyingIsSaidInTheWindowAndItsReturnBringsSoundBack) {
  PulseServer& pulse = Servers::get().pulse();
  App app;
  const std::vector<Box> grabs = start_500_hz_at_39(app);
  ASSERT_FALSE(grabs.empty()) << app.title();
  EXPECT_FALSE(shows_no_output_notice(app.capture()));

  pulse.kill();
  const std::string lost =
      "audio stream error: The requested device is no longer available. For example, it has been unplugged.\n";
  EXPECT_TRUE(eventually([&] { return app.standard_error() == lost; }, 5s)) << app.standard_error();
  EXPECT_TRUE(eventually([&] { return shows_no_output_notice(app.capture()); }, 3s)) << "the notice is drawn";
  // Still answering input, but no title names a burst that did not play.
  app.click(4);
  EXPECT_TRUE(eventually([&] { return app.title() == "Audimark - nothing playing: no sound output"; })) << app.title();
  app.screenshot("e2e-no-output.png");

  pulse.start();
  EXPECT_TRUE(eventually([&] { return !shows_no_output_notice(app.capture()); }, 5s)) << "the notice goes";
  {
    Recorder recorder;
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(wheel_over(app, grabs[K500], 4, "Audimark - 500 Hz @ -37 dB")) << app.title();
    std::this_thread::sleep_for(3500ms);
    EXPECT_EQ(match_burst(recorder.stop(), expected_burst(K500, 37)).problem, "") << "the next burst whole";
  }
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.standard_error(), lost) << "one line, nothing else";
}

// A full-scale 63 Hz burst closed mid-plateau: the burst fades out and
// reaches the sink before the stream goes, so the close adds no click
// above 1 kHz, where a cut tone would be heard.
TEST(Faults, ClosingDuringABurstFadesItOutWithoutAClickAndExitsWithStatusZero) {
  Recorder recorder;
  App app;
  ASSERT_FALSE(start_63_hz_at_full_scale(app).empty());
  std::this_thread::sleep_for(1300ms);
  const auto asked = std::chrono::steady_clock::now();
  app.request_close();
  EXPECT_EQ(app.wait_exit(2s), 0);
  const double closing_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
  EXPECT_EQ(app.standard_error(), "");
  std::this_thread::sleep_for(300ms);
  const std::vector<float> recording = recorder.stop();
  const double high_db = high_band_db(recording, 44100);
  std::printf("[ figures  ] a close during a -0 dB 63 Hz burst: %.1f dB above 1 kHz against the tone; "
              "closing took %.0f ms\n", high_db, closing_ms);
  EXPECT_LT(high_db, -80.0);
}

}  // namespace
}  // namespace e2e
