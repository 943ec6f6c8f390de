// How the window is shared out: the plan's arithmetic, and what real
// headless frames draw by it on the screens listeners have.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "gui/layout.h"
#include "gui/palette.h"
#include "gui/window_plan.h"
#include "headless_imgui.h"

namespace audimark {
namespace {

using testing::HeadlessUi;

// The level sliders whole inside the strip's view.
std::size_t sliders_in_view(const HeadlessUi& ui) {
  const ImGuiWindow* strip = nullptr;
  for (const ImGuiWindow* w : GImGui->Windows)
    if (!w->Hidden && std::string(w->Name).find("##strip") != std::string::npos) strip = w;
  if (strip == nullptr) return 0;
  const ImRect shown = strip->InnerClipRect;
  std::size_t n = 0;
  for (const testing::Rect& s : ui.level_sliders())
    n += s.min.x >= shown.Min.x && s.max.x <= shown.Max.x && s.min.y >= shown.Min.y && s.max.y <= shown.Max.y;
  return n;
}

// The chart's plot, filled in its own colour, in pixels per dB.
float drawn_px_per_db(const HeadlessUi& ui) {
  const std::vector<testing::Rect> plot = ui.rects_in({CHART_BACKGROUND});
  if (plot.size() != 1) return 0.0f;
  return (plot[0].height() - 1.0f) / MAX_LEVEL_DB;  // drawn one pixel past its bottom line
}

// Windows as they open on common screens (90 % of each), a small one, and
// a desktop at twice the scale.
TEST(WindowPlan, EachScreenGivesTheChartItsRoomAndShowsWhatColumnsFit) {
  struct Case {
    const char* screen;
    float width, height, scale;
    float least_px_per_db;
    std::size_t columns;  // whole in view
    float slider;         // its length, pixels
  };
  const Case cases[] = {
      {"1366 x 768", 1229, 691, 1.0f, 1.5f, 22, 120},
      {"1920 x 1080", 1728, 972, 1.0f, 2.2f, 33, 200},
      {"1280 x 1024", 1152, 921, 1.0f, 2.2f, 21, 200},
      {"the smallest window", 760, 700, 1.0f, 1.5f, 13, 120},
      {"2732 x 1536 at 2x", 2458, 1382, 2.0f, 3.0f, 22, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    HeadlessUi ui({c.width, c.height}, c.scale);
    ToneApp app(make_audio_state(), nullptr);
    for (int i = 0; i < 3; ++i) ui.frame(app);
    const WindowPlan plan = plan_window(layout_inputs(app));
    EXPECT_GE(plan.px_per_db(), c.least_px_per_db);
    EXPECT_NEAR(drawn_px_per_db(ui), plan.px_per_db(), 0.01f) << "the chart drawn as planned";
    EXPECT_GE(plan.chart_height, c.height / 3.0f) << "a third of the window at least";
    EXPECT_EQ(plan.columns_shown, c.columns);
    EXPECT_GE(sliders_in_view(ui), c.columns) << "a whole column's slider is whole too";
    EXPECT_NEAR(ui.level_sliders().at(0).height(), c.slider, 0.5f);
  }
}

// A plan for a 1366 x 768 laptop's window, as the frame measures it.
LayoutInputs laptop() {
  LayoutInputs in;
  in.width = 1229, in.height = 691, in.scale = 1;
  in.padding_x = in.padding_y = 8, in.spacing_x = 8, in.spacing_y = 4;
  in.above_strip = 92, in.labels_height = 44, in.scrollbar = 14;
  in.body_label_width = 59, in.compact_label_width = 47;
  in.text_line = 21, in.text_height = 17;
  return in;
}

// Lines under the chart take up to a few lines and then scroll; a check's
// panel and the folded monitor after it hand their height to the chart.
TEST(WindowPlan, TheChartKeepsItsRoomWhateverComesBelowIt) {
  struct Case {
    const char* what;
    float text_height;
    bool checking, folded;
    float check_panel;
  };
  const WindowPlan plain = plan_window(laptop());
  const Case cases[] = {
      {"many lines under it", 400, false, false, 0},
      {"a check running", 17, true, false, 150},
      {"a check with a tall panel", 17, true, false, 200},
      {"after a check", 17, false, true, 0},
      {"after a check, a long outcome", 120, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayoutInputs in = laptop();
    in.text_height = c.text_height, in.checking = c.checking, in.monitor_folded = c.folded;
    in.check_panel_height = c.check_panel;
    const WindowPlan plan = plan_window(in);
    EXPECT_LE(plan.text_height, TEXT_LINES_SHOWN * in.text_line);
    EXPECT_GE(plan.px_per_db(), 1.5f);
    EXPECT_GE(plan.chart_height, in.height / 3.0f);
    if (c.checking) EXPECT_EQ(plan.bottom_height, c.check_panel);
    if (c.folded) EXPECT_EQ(plan.bottom_height, in.text_line + 2 * in.padding_y);
    if (c.folded) EXPECT_GT(plan.chart_height, plain.chart_height) << "more than before the check";
  }
}

// A window no taller than the monitor's least is all monitor; a little
// taller, the chart keeps its least before the monitor does.
TEST(WindowPlan, ATinyWindowIsAllMonitor) {
  LayoutInputs in = laptop();
  in.height = MONITOR_PANEL_LEAST;
  EXPECT_EQ(plan_window(in).bottom_height, in.height);
  in.height = 500;
  EXPECT_GE(plan_window(in).chart_height, in.height / 3.0f);
}

// As large as 90 % of the screen allows, and no larger than it wants;
// where the screen is wide enough, every column with its labels at the
// body size.
TEST(WindowPlan, TheWindowOpensAsLargeAsTheScreenAllows) {
  using Size = std::pair<int, int>;
  EXPECT_EQ(opening_size(2440, 1200, 1366, 768), Size(1229, 691));
  EXPECT_EQ(opening_size(2440, 1200, 1920, 1080), Size(1728, 972));
  EXPECT_EQ(opening_size(2440, 1200, 3840, 2160), Size(2440, 1200));
  EXPECT_EQ(opening_size(2440, 1200, 0, 0), Size(2440, 1200)) << "a screen that cannot tell";

  HeadlessUi ui({PREFERRED_WINDOW_WIDTH, PREFERRED_WINDOW_HEIGHT});
  ToneApp app(make_audio_state(), nullptr);
  ui.frame(app);
  const WindowPlan plan = plan_window(layout_inputs(app));
  EXPECT_FALSE(plan.compact_labels);
  EXPECT_FALSE(plan.strip_scrolls);
}

}  // namespace
}  // namespace audimark
