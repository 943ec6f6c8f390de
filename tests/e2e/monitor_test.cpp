// The waveform monitor in the real window, seen through screenshots.
#include <gtest/gtest.h>

#include "harness.h"
#include "window_parts.h"

namespace e2e {
namespace {

int count_inside(const Image& image, const Box& area, int r, int g, int b, int tolerance) {
  int n = 0;
  for (int y = area.y0; y <= area.y1; ++y)
    for (int x = area.x0; x <= area.x1; ++x) {
      const unsigned char* p = image.at(x, y);
      n += std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
    }
  return n;
}

TEST(Monitor, TraceWhileABurstPlaysThenTheMessage) {
  App app;
  const std::vector<Box> grabs = start_500_hz_at_39(app);
  ASSERT_FALSE(grabs.empty()) << app.title();
  const auto started = std::chrono::steady_clock::now();
  const auto found = monitor_plot(app.capture());
  ASSERT_TRUE(found);
  const Box plot = *found;
  EXPECT_GT(plot.x1 - plot.x0, 800);
  EXPECT_NEAR(plot.y1 - plot.y0, 360, 6) << "inside its border";
  std::this_thread::sleep_for(1200ms);
  const Image playing = app.capture();
  EXPECT_GT(count_inside(playing, plot, 51, 230, 77, 4), 5000) << "the green trace";
  EXPECT_EQ(count_inside(playing, plot, 230, 192, 76, 8), 0) << "no message";

  // The burst ends 3 s in; the ring is silent about 0.74 s later.
  std::this_thread::sleep_until(started + 4000ms);
  Image after;
  EXPECT_TRUE(eventually([&] {
    after = app.capture();
    return count_inside(after, plot, 230, 192, 76, 8) > 0;
  },
                         3s))
      << "the message";
  EXPECT_EQ(count_inside(after, plot, 51, 230, 77, 4), 0) << "no trace";
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
}

}  // namespace
}  // namespace e2e
