// An earlier check pasted back in the real window: levels copied with
// Ctrl+C, one of them moved by far more than 10 dB, the copy pasted with
// Ctrl+V; then bad clipboards set with xclip, each of which changes the
// message's line and no other pixel.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "harness.h"
#include "window_parts.h"

namespace e2e {
namespace {

constexpr int LEFT_BLUE[3] = {66, 150, 250};
constexpr int EARLIER_MARK_ALPHA = 100;  // of 255, as the chart draws them

// Clicks a Left slider at `db` (the grabs as first shown, at 40 dB) and
// returns the level the title then names for `hz`: once it is within 2 dB
// of `db`, since the title may still name this column's last level while
// the click waits on a busy machine.
int click_left_level(App& app, const Box& grab, int hz, int db) {
  app.move(grab.cx(), y_for_level(grab, db));
  std::this_thread::sleep_for(200ms);
  app.click(1);
  int level = -1;
  const bool named = eventually([&] {
    int got_hz = 0;
    return std::sscanf(app.title().c_str(), "Audimark - %d Hz @ -%d dB (left ear)", &got_hz, &level) == 2 && got_hz == hz &&
           std::abs(level - db) <= 2;
  });
  return named ? level : -1;
}

// The window once two captures in a row are the same.
Image settled(App& app, Image last) {
  eventually([&] {
    Image now = app.capture();
    const bool same = now.rgb == last.rgb;
    last = std::move(now);
    return same;
  }, 10s);
  return last;
}

// The window with nothing moving: no burst sounding, no confirmation.
Image still(App& app) {
  app.move(5, 5);
  std::this_thread::sleep_for(3500ms);
  return settled(app, app.capture());
}

// The window after it has changed from `shown` and come to rest: a paste
// of any clipboard changes something.
Image after_paste(App& app, const Image& shown) {
  tap(app, {"ctrl+v"});
  Image now;
  EXPECT_TRUE(eventually([&] { return (now = app.capture()).rgb != shown.rgb; }, 10s)) << "the paste shows";
  return settled(app, std::move(now));
}

struct Changed {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool any() const { return x1 >= 0; }
};
Changed changed_pixels(const Image& a, const Image& b) {
  Changed c;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (std::memcmp(a.at(x, y), b.at(x, y), 3) != 0)
        c = {std::min(c.x0, x), std::min(c.y0, y), std::max(c.x1, x), std::max(c.y1, y)};
  return c;
}

TEST(Earlier, ACopyPastedBackShowsTheMovedLevelFadedWhereItWasAndABadClipboardOnlyItsMessage) {
  SoundServer& pulse = Servers::get().pulse();
  const DefaultSink sink(pulse, "audimark_e2e_earlier", 48000, "float32le", 2);
  App app;
  focus(app);
  const std::vector<Box> grabs = wait_for_level_grabs(app, K500 + 1);
  ASSERT_GT(grabs.size(), K500);
  const int below_strip = grabs[0].y1 + 80;

  // Left 250 Hz and 500 Hz quiet, copied; then 500 Hz far louder.
  tap(app, {"l"});
  const int db250 = click_left_level(app, grabs[K250], 250, 70);
  const int was500 = click_left_level(app, grabs[K500], 500, 70);
  ASSERT_NEAR(db250, 70, 2) << app.title();
  ASSERT_NEAR(was500, 70, 2) << app.title();
  const std::string row500 = "\n500\t-\t-" + std::to_string(was500) + "\t-\n";
  const std::string copy = copy_table(app);
  ASSERT_NE(copy.find(row500), std::string::npos) << copy;
  const int now500 = click_left_level(app, grabs[K500], 500, 30);
  ASSERT_LE(now500, was500 - 30) << app.title();

  const Image before = still(app);
  const Image pasted = after_paste(app, before);
  app.screenshot("e2e-earlier.png");

  // Today's X's in full colour; the copy's 500 Hz X faded, above today's,
  // at the height of 250 Hz (the same level then), in its column.
  std::vector<Box> solid = find_colour(pasted, LEFT_BLUE[0], LEFT_BLUE[1], LEFT_BLUE[2], 2, {below_strip, pasted.height});
  std::sort(solid.begin(), solid.end(), [](const Box& a, const Box& b) { return a.cy() < b.cy(); });
  ASSERT_EQ(solid.size(), 3u) << "the legend's X, then 250 Hz, then 500 Hz lower down (louder)";
  const Box &x250 = solid[1], &x500 = solid[2];
  ASSERT_LT(x250.cx(), x500.cx());
  const int pt_x_radius = (x500.x1 - x500.x0) / 2 + 1;
  const std::optional<Box> plot = chart_plot(pasted);
  ASSERT_TRUE(plot);
  const unsigned char* bg = pasted.at(plot->x0 + 2, x250.cy());  // the plot's own background
  int faded[3];
  for (int k = 0; k < 3; ++k)
    faded[k] = static_cast<int>(std::lround((LEFT_BLUE[k] * EARLIER_MARK_ALPHA + bg[k] * (255 - EARLIER_MARK_ALPHA)) / 255.0));
  // Where a faded X's strokes cross they add up: its two halves come as
  // two boxes, taken together here.
  auto faded_in_500s_column = [&](const Image& image) -> std::optional<Box> {
    std::optional<Box> found;
    for (const Box& b : find_colour(image, faded[0], faded[1], faded[2], 3, {below_strip, x500.y0 - 2}))
      if (std::abs(b.cx() - x500.cx()) <= pt_x_radius)
        found = found ? Box{std::min(found->x0, b.x0), std::min(found->y0, b.y0), std::max(found->x1, b.x1),
                            std::max(found->y1, b.y1)}
                      : b;
    return found;
  };
  EXPECT_FALSE(faded_in_500s_column(before)) << "nothing faded before the paste";
  const std::optional<Box> earlier = faded_in_500s_column(pasted);
  ASSERT_TRUE(earlier) << "the copy's 500 Hz X; background " << int(bg[0]) << "," << int(bg[1]) << "," << int(bg[2]);
  EXPECT_NEAR(earlier->cx(), x500.cx(), 1) << "in 500 Hz's column";
  EXPECT_NEAR(earlier->cy(), x250.cy(), 1 + std::abs(was500 - db250)) << "at 250 Hz's height: the same level";
  EXPECT_NEAR(earlier->x1 - earlier->x0, x500.x1 - x500.x0, 2) << "an X as large as today's";
  EXPECT_NEAR(earlier->y1 - earlier->y0, x500.y1 - x500.y0, 2);

  // Bad clipboards: the message's line changes, and no other pixel.
  std::string level_130 = copy;
  const std::string row63 = "\n63\t-\t-\t-\n";
  ASSERT_NE(level_130.find(row63), std::string::npos) << copy;
  level_130.replace(level_130.find(row63), row63.size(), "\n63\t130\t-\t-\n");
  int message_top = -1;
  Image shown = pasted;
  for (const auto& [what, bytes] : std::vector<std::pair<const char*, std::string>>{
           {"a level outside 0-120", level_130},
           {"plain text", "Dear diary,\ntoday I heard a bird.\n"},
           // SDL 2.26 reads no text from an X11 clipboard this large (it
           // would take more than one transfer): "no text on the clipboard".
           {"10 MB", std::string(10u << 20, 'a')}}) {
    set_clipboard(bytes);
    const Image after = after_paste(app, shown);
    const Changed c = changed_pixels(shown, after);
    ASSERT_TRUE(c.any()) << what << ": the message shows";
    EXPECT_LE(c.y1 - c.y0, 16) << what << ": only one line changed, rows " << c.y0 << "-" << c.y1;
    EXPECT_GT(c.y0, x500.y1) << what << ": below the chart";
    EXPECT_FALSE(find_colour(after, 255, 89, 64, 3, {c.y0, c.y1 + 1}).empty()) << what << ": in the notice colour";
    if (message_top < 0) message_top = c.y0;
    shown = after;
  }
  app.screenshot("e2e-earlier-bad.png");
  ASSERT_GT(message_top, 0);

  // The difference line, in the band of rows above the message's line (the
  // message stands beside the faded marks' line), is the one a table
  // written here draws for Left 500 Hz at the level copied (the chart's own
  // unit tests read its text); one dB more, or the same shift at 250 Hz
  // instead, draws another.
  auto band = [&](const Image& image) {
    const int first = message_top - 20, last = message_top - 3;
    return std::vector<unsigned char>(image.rgb.begin() + static_cast<std::ptrdiff_t>(first) * image.width * 3,
                                      image.rgb.begin() + static_cast<std::ptrdiff_t>(last) * image.width * 3);
  };
  auto paste_left = [&](int at250, int at500) {
    std::string table = "Audimark 0.4.0\t48000 Hz\t2 channels\n";
    table += "Frequency (Hz)\tBoth (dB below full scale)\tLeft (dB below full scale)\tRight (dB below full scale)\n";
    for (std::size_t i = 0; i < audimark::FREQUENCY_COUNT; ++i)
      table += std::to_string(audimark::TEST_FREQUENCIES_HZ[i]) + "\t-\t" +
               (i == K250 ? std::to_string(at250) : i == K500 ? std::to_string(at500) : "-") + "\t-\n";
    set_clipboard(table);
    shown = after_paste(app, shown);
    return shown;
  };
  const std::vector<unsigned char> from_copy = band(pasted);
  EXPECT_TRUE(band(paste_left(db250, was500)) == from_copy) << "Left 500 Hz, " << was500 - now500 << " dB louder";
  EXPECT_FALSE(band(paste_left(db250, was500 + 1)) == from_copy) << "a number one more";
  EXPECT_FALSE(band(paste_left(db250 + (was500 - now500), now500)) == from_copy) << "250 Hz instead";
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.standard_error(), "");
}

}  // namespace
}  // namespace e2e
