// The per-frame update and the two panels, in headless ImGui frames.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "headless_imgui.h"
#include "gui/layout.h"
#include "gui/tone_app.h"

namespace audimark {
namespace {

using testing::HeadlessUi;
using testing::Rect;

ToneApp make_app() { return ToneApp(make_audio_state(), nullptr); }

// The bottom panel is the window whose top edge carries the separator line;
// its top is where the central panel ends.
float monitor_panel_top() {
  for (ImGuiWindow* w : GImGui->Windows)
    if (std::string(w->Name).find("##monitor_panel") != std::string::npos && !w->Hidden) return w->Pos.y;
  return -1.0f;
}

// Without input the window only needs frames while the trace moves: from the
// frame that starts a burst until the frame that finds the ring silent.
TEST(Frame, AsksForRepaintsIn33msOnlyWhileTheTraceMoves) {
  HeadlessUi ui;
  ToneApp app = make_app();
  auto repaints_of_one_frame = [&] {
    ui.services.repaints.clear();
    ui.frame(app);
    return ui.services.repaints;
  };
  using std::chrono::milliseconds;
  const std::vector<milliseconds> none, one{milliseconds(33)};
  EXPECT_EQ(repaints_of_one_frame(), one) << "the first frame measures the window: one more follows";
  EXPECT_EQ(repaints_of_one_frame(), none) << "idle at start";

  app.play_level(5, 40);  // playing, nothing above the silence threshold yet
  EXPECT_EQ(repaints_of_one_frame(), one);
  {
    auto s = app.state->lock();
    for (std::uint64_t i = 0; i < TONE_SAMPLES; ++i) s->next_sample();
  }
  EXPECT_TRUE(app.state->lock()->finished);
  EXPECT_EQ(repaints_of_one_frame(), one) << "the ring still holds the burst's end";
  {
    auto s = app.state->lock();
    for (std::size_t i = 0; i < HISTORY_LEN; ++i) s->next_sample();
  }
  EXPECT_EQ(repaints_of_one_frame(), none) << "the message is up: nothing moves";

  ui.frame(app);
  const auto sliders = ui.level_sliders();
  ASSERT_FALSE(sliders.empty());
  ui.services.repaints.clear();
  ui.frame(app, sliders[3].centre(), false, 1.0f);
  EXPECT_EQ(ui.services.repaints, one) << "the frame that starts a burst";
}

TEST(Frame, FirstFrameShowsStartUpStateAndPlaysNothing) {
  HeadlessUi ui;
  ToneApp app = make_app();
  ui.frame(app);
  EXPECT_TRUE(ui.services.titles.empty());
  // Every label the user sees reads -40 dB.
  const std::string text = ui.text();
  auto count = [&](const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  // Besides the chart's seven levels, from -0 dB to -120 dB.
  const int labels = static_cast<int>(ui.level_sliders().size());
  EXPECT_EQ(count("dB\n"), labels + 7) << text;
  EXPECT_EQ(count("-40dB\n"), labels + 1) << text;
  EXPECT_TRUE(app.state->lock()->finished);
}

// The bottom panel is as tall as the plan says: full where the window has
// room, less where the chart needs it.
TEST(Frame, TheMonitorPanelIsAsTallAsThePlanSays) {
  struct Case {
    float width, height, scale;
    float panel;  // 0: between the least and the full height
  };
  const Case cases[] = {{1152, 1200, 1.0f, 384}, {1152, 921, 1.0f, 0}, {1500, 1500, 1.25f, 480}, {1229, 691, 1.0f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " at " << c.scale);
    HeadlessUi ui({c.width, c.height}, c.scale);
    ToneApp app = make_app();
    for (int i = 0; i < 3; ++i) ui.frame(app);
    const float panel = c.height - monitor_panel_top();
    EXPECT_EQ(panel, plan_window(layout_inputs(app)).bottom_height);
    if (c.panel > 0) EXPECT_EQ(panel, c.panel);
    else EXPECT_LT(panel, 384.0f * c.scale);
  }
}

TEST(Strip, ScrollsInANarrowWindowOnlyAndKeepsTheHeading) {
  struct Case {
    float width;
    bool scrolls;
  };
  for (const Case& k : {Case{980, true}, Case{2800, false}}) {
    SCOPED_TRACE(k.width);
    HeadlessUi ui({k.width, 900});
    ToneApp app(make_audio_state(), nullptr);
    ui.frame(app);
    ui.frame(app);
    bool scroll_bar = false;
    for (ImGuiWindow* w : GImGui->Windows) scroll_bar |= w->Active && w->ScrollbarX;
    EXPECT_EQ(scroll_bar, k.scrolls);
    const auto sliders = ui.level_sliders();
    ASSERT_FALSE(sliders.empty());
    EXPECT_NEAR(sliders[0].min.x, ImGui::GetStyle().WindowPadding.x, 1.0f) << "the strip starts at the panel's edge";
    if (k.scrolls) {
      EXPECT_LT(sliders.size(), FREQUENCY_COUNT);
    }
  }
}

TEST(Strip, ColumnsFitUnclippedAtFractionalScale) {
  HeadlessUi ui({3600, 1500}, 1.25f);
  ToneApp app(make_audio_state(), nullptr);
  ui.frame(app);
  ui.frame(app);
  const auto sliders = ui.level_sliders();
  ASSERT_EQ(sliders.size(), FREQUENCY_COUNT);
  EXPECT_NEAR(sliders[0].height(), 250.0f, 1.0f) << "200 points at 1.25";
  // A partly hidden slider still emits its whole rectangle: hold each one
  // against what the strip shows.
  const ImGuiWindow* strip = nullptr;
  for (const ImGuiWindow* w : GImGui->Windows)
    if (!w->Hidden && std::string(w->Name).rfind("##central_panel/##strip", 0) == 0) strip = w;
  ASSERT_NE(strip, nullptr);
  const ImRect shown = strip->InnerClipRect;
  for (std::size_t i = 0; i < sliders.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(sliders[i].min.x, shown.Min.x);
    EXPECT_GE(sliders[i].min.y, shown.Min.y);
    EXPECT_LE(sliders[i].max.x, shown.Max.x);
    EXPECT_LE(sliders[i].max.y, shown.Max.y);
  }
}

}  // namespace
}  // namespace audimark
