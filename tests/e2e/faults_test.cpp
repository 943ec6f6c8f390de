// The running program when things go wrong around it.
#include <gtest/gtest.h>

#include "harness.h"

namespace e2e {
namespace {

constexpr std::size_t K1000 = 16;

std::vector<Box> level_grabs(App& app) {
  const Image image = app.capture();
  return find_colour(image, 61, 133, 224, 2, {0, image.height / 2});
}

TEST(Faults, SoundServerDyingPrintsOneLineAndTheWindowCarriesOn) {
  App app;
  ASSERT_TRUE(app.window());
  std::vector<Box> grabs;
  ASSERT_TRUE(eventually([&] { return (grabs = level_grabs(app)).size() > K1000; }));
  app.move(grabs[K1000].cx(), grabs[K1000].cy());
  std::this_thread::sleep_for(200ms);
  app.click(4);
  ASSERT_TRUE(eventually([&] { return app.title() == "Audimark - 1000 Hz @ -39 dB"; }));

  Servers::get().kill_pulse();
  const std::string lost =
      "audio stream error: The requested device is no longer available. For example, it has been unplugged.\n";
  EXPECT_TRUE(eventually([&] { return app.standard_error() == lost; }, 5s)) << app.standard_error();

  // Still answering input: another notch renames the window.
  app.click(4);
  EXPECT_TRUE(eventually([&] { return app.title() == "Audimark - 1000 Hz @ -38 dB"; })) << app.title();
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.standard_error(), lost) << "one line, nothing else";
  Servers::get().start_pulse();
}

TEST(Faults, ClosingDuringABurstExitsAtOnceWithStatusZero) {
  App app;
  ASSERT_TRUE(app.window());
  std::vector<Box> grabs;
  ASSERT_TRUE(eventually([&] { return (grabs = level_grabs(app)).size() > K1000; }));
  app.move(grabs[K1000].cx(), grabs[K1000].cy());
  std::this_thread::sleep_for(200ms);
  app.click(4);
  ASSERT_TRUE(eventually([&] { return app.title() == "Audimark - 1000 Hz @ -39 dB"; }));
  std::this_thread::sleep_for(500ms);
  app.request_close();
  EXPECT_EQ(app.wait_exit(2s), 0);
  EXPECT_EQ(app.standard_error(), "");
}

}  // namespace
}  // namespace e2e
