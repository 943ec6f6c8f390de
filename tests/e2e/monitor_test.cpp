// The waveform monitor in the real window, seen through screenshots.
#include <gtest/gtest.h>

#include <cstring>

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

bool is(const unsigned char* p, int r, int g, int b) { return p[0] == r && p[1] == g && p[2] == b; }

// A screen tall enough that the window gives the monitor its full height.
Launch on_tall_screen(const XServer& screen) {
  Launch launch;
  launch.env["DISPLAY"] = screen.display;
  return launch;
}

// How far right the white text of the readouts' second line reaches.
int readout_end(const Image& image, const Box& plot) {
  int end = -1;
  for (int y = plot.y0 + 34; y <= plot.y0 + 52; ++y)
    for (int x = plot.x0; x <= plot.x1; ++x)
      if (is(image.at(x, y), 255, 255, 255)) end = std::max(end, x);
  return end;
}

// At 1x the outline is exactly one pixel of the border colour, and the very
// next pixel inwards is the background, on all four sides: no blend.
TEST(Monitor, BorderIsOneCrispPixelOnEverySide) {
  const XServer tall("1280x1600x24");
  App app(on_tall_screen(tall));
  ASSERT_TRUE(app.window());
  wait_for_level_grabs(app, 15);
  const Image image = app.capture();
  const auto found = monitor_plot(image);
  ASSERT_TRUE(found);
  const Box inner = *found;  // the background, inside the border
  EXPECT_EQ(inner.y1 - inner.y0 + 1, 358) << "360 points less a one-pixel border on each side";
  for (int y = inner.y0 + 20; y < inner.y1 - 20; y += 37) {
    SCOPED_TRACE(y);
    EXPECT_TRUE(is(image.at(inner.x0 - 1, y), 46, 46, 56));
    EXPECT_TRUE(is(image.at(inner.x0, y), 20, 20, 26));
    EXPECT_TRUE(is(image.at(inner.x1 + 1, y), 46, 46, 56));
    EXPECT_TRUE(is(image.at(inner.x1, y), 20, 20, 26));
    EXPECT_FALSE(is(image.at(inner.x0 - 2, y), 46, 46, 56)) << "one pixel wide";
  }
  for (int x = inner.x0 + 200; x < inner.x1 - 200; x += 101) {
    SCOPED_TRACE(x);
    EXPECT_TRUE(is(image.at(x, inner.y0 - 1), 46, 46, 56));
    EXPECT_TRUE(is(image.at(x, inner.y0), 20, 20, 26));
    EXPECT_TRUE(is(image.at(x, inner.y1 + 1), 46, 46, 56));
    EXPECT_TRUE(is(image.at(x, inner.y1), 20, 20, 26));
  }
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  // A program started at once after this short one was twice refused by the
  // X server ("No available video device"); give it a moment.
  std::this_thread::sleep_for(1s);
}

// Pixels of the plot that differ between two pictures.
int changed_inside(const Image& a, const Image& b, const Box& area) {
  int n = 0;
  for (int y = area.y0; y <= area.y1; ++y)
    for (int x = area.x0; x <= area.x1; ++x) n += std::memcmp(a.at(x, y), b.at(x, y), 3) != 0;
  return n;
}

// Nothing moves while nothing plays: the window presents no frames, at start
// and once a burst has left the ring; while the burst plays the trace moves
// from one picture to the next.
TEST(Monitor, PresentsFramesOnlyWhileTheTraceMoves) {
  App app;
  ASSERT_TRUE(app.window()) << app.standard_error();
  wait_for_level_grabs(app, 15);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(app.frames_presented(2s), 0) << "idle after start";

  const std::vector<Box> grabs = start_500_hz_at_39(app);
  ASSERT_FALSE(grabs.empty());
  const auto started = std::chrono::steady_clock::now();
  // Counted first: the trace moves for 3.7 s, and each capture below can
  // take half a second of that on a busy machine. After the repaints that
  // any input gets (three, 33 ms apart), so that only the trace counts.
  std::this_thread::sleep_for(300ms);
  EXPECT_GT(app.frames_presented(1s), 0) << "frames while the burst plays";
  const Box plot = monitor_plot(app.capture()).value_or(Box{});
  const Image one = app.capture();
  std::this_thread::sleep_for(300ms);
  const Image two = app.capture();
  const double two_at = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GT(changed_inside(one, two, plot), 1000) << "the trace moved, the second picture " << two_at << " s into the burst";

  std::this_thread::sleep_until(started + 3000ms + 743ms);
  EXPECT_TRUE(eventually([&] { return count_inside(app.capture(), plot, 230, 192, 76, 8) > 0; }, 3s))
      << "the message, once the burst has left the ring";
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(app.frames_presented(2s), 0) << "idle with the message up";
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
}

// Before the first tone the readouts show no level; with the burst they do.
TEST(Monitor, TraceWhileABurstPlaysThenTheMessage) {
  const XServer tall("1280x1600x24");
  App app(on_tall_screen(tall));
  ASSERT_TRUE(app.window());
  wait_for_level_grabs(app, 15);
  const Image before = app.capture();
  const std::optional<Box> plot_before = monitor_plot(before);
  ASSERT_TRUE(plot_before);
  const std::vector<Box> grabs = start_500_hz_at_39(app);
  ASSERT_FALSE(grabs.empty()) << app.title();
  const auto started = std::chrono::steady_clock::now();
  const auto found = monitor_plot(app.capture());
  ASSERT_TRUE(found);
  const Box plot = *found;
  EXPECT_GT(plot.x1 - plot.x0, 800);
  EXPECT_EQ(plot.y1 - plot.y0 + 1, 358) << "inside its border";
  std::this_thread::sleep_for(1200ms);
  const Image playing = app.capture();
  EXPECT_GT(count_inside(playing, plot, 51, 230, 77, 4), 5000) << "the green trace";
  // "Amplitude: -  |  Output: -" against "Amplitude: 0.01122018  |  Output: 1.122018%".
  EXPECT_GT(readout_end(playing, plot), readout_end(before, *plot_before) + 100) << "figures once a tone plays";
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
