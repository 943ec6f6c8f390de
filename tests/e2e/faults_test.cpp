// The running program when things go wrong around it.
#include <gtest/gtest.h>

#include "harness.h"
#include "window_parts.h"

namespace e2e {
namespace {

TEST(Faults, SoundServerDyingPrintsOneLineAndTheWindowCarriesOn) {
  App app;
  const std::vector<Box> grabs = start_500_hz_at_39(app);
  ASSERT_FALSE(grabs.empty()) << app.title();

  Servers::get().pulse().kill();
  const std::string lost =
      "audio stream error: The requested device is no longer available. For example, it has been unplugged.\n";
  EXPECT_TRUE(eventually([&] { return app.standard_error() == lost; }, 5s)) << app.standard_error();

  // Still answering input: another notch renames the window.
  app.click(4);
  EXPECT_TRUE(eventually([&] { return app.title() == "Audimark - 500 Hz @ -38 dB"; })) << app.title();
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.standard_error(), lost) << "one line, nothing else";
  Servers::get().pulse().start();
}

TEST(Faults, ClosingDuringABurstExitsAtOnceWithStatusZero) {
  App app;
  const std::vector<Box> grabs = start_500_hz_at_39(app);
  ASSERT_FALSE(grabs.empty()) << app.title();
  std::this_thread::sleep_for(500ms);
  app.request_close();
  EXPECT_EQ(app.wait_exit(2s), 0);
  EXPECT_EQ(app.standard_error(), "");
}

}  // namespace
}  // namespace e2e
