// The waveform monitor in the real window, seen through screenshots.
#include <gtest/gtest.h>

#include "harness.h"

namespace e2e {
namespace {

constexpr std::size_t K1000 = 16;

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
  ASSERT_TRUE(app.window());
  std::vector<Box> grabs;
  ASSERT_TRUE(eventually([&] {
    const Image image = app.capture();
    return (grabs = find_colour(image, 61, 133, 224, 2, {0, image.height / 2})).size() > K1000;
  }));
  // The plot is the widest box of its background colour.
  const auto plots = find_colour(app.capture(), 20, 20, 26, 0);
  ASSERT_FALSE(plots.empty());
  const Box plot = *std::max_element(plots.begin(), plots.end(),
                                     [](const Box& a, const Box& b) { return a.x1 - a.x0 < b.x1 - b.x0; });
  EXPECT_GT(plot.x1 - plot.x0, 800);
  EXPECT_NEAR(plot.y1 - plot.y0, 360, 6) << "inside its border";

  app.move(grabs[K1000].cx(), grabs[K1000].cy());
  std::this_thread::sleep_for(200ms);
  app.click(4);
  ASSERT_TRUE(eventually([&] { return app.title() == "Audimark - 1000 Hz @ -39 dB"; }));
  const auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(1200ms);
  const Image playing = app.capture();
  app.screenshot("e2e-monitor.png");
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
