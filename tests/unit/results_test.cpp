// Which levels count as results: only those whose burst started in the ear
// they are stored for, whatever the output did in the meantime; and the
// window saying so at once. The fake host makes the output change or fail
// at the moment a test needs.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <variant>

#include "fake_audio_host.h"
#include "gui/audiogram.h"
#include "gui/earlier_view.h"
#include "gui/layout.h"
#include "gui/palette.h"
#include "gui/tone_app.h"
#include "headless_imgui.h"

namespace audimark {
namespace {

using testing::FakeAudio;
using testing::FakeHost;
using testing::HeadlessUi;

constexpr std::size_t K500 = 13;

// The program on the fake host, wide enough to show every column, with the
// shell's pass (follow the output, then draw) one call away.
struct Session {
  FakeAudio fake;
  FakeHost host{fake};
  HeadlessUi ui;
  std::unique_ptr<ToneApp> app;

  explicit Session(std::uint16_t channels, ImVec2 window = {2800, 900}) : ui(window) {
    fake.defaults = DeviceDefaults{SampleFormat::F32, 44100, channels};
    auto opened = open_audio_output(host);
    app = std::make_unique<ToneApp>(std::move(std::get<std::unique_ptr<AudioOutput>>(opened)));
    pass();
  }
  // One pass of the window's loop, with input.
  void pass(const HeadlessUi::Input& input = {}) {
    needs_fresh_frame(*app, true);
    ui.frame(*app, input);
  }
  // A wheel notch over a column, in a frame the loop has not followed the
  // output for: the column's own move must follow it.
  void notch_unfollowed(std::size_t index) {
    const std::vector<testing::Rect> sliders = ui.level_sliders();
    ui.frame(*app, sliders.at(index).centre(), false, 1.0f);
  }
  std::string title() const { return ui.services.titles.empty() ? "" : ui.services.titles.back(); }
  std::string table_line(std::size_t index) const {
    const std::string table = levels_table(*app, ui.services.now);
    const std::string hz = std::to_string(TEST_FREQUENCIES_HZ[index]) + '\t';
    const auto at = table.find('\n' + hz);
    return at == std::string::npos ? "" : table.substr(at + 1, table.find('\n', at + 1) - at - 1);
  }
};

TEST(Results, AMoveToMonoInTheMiddleOfUseStoresAndMarksTheLevelForBothOnly) {
  Session s(2);
  ASSERT_TRUE(s.app->choose_ear(Ear::Left));
  s.pass();
  s.fake.defaults = DeviceDefaults{SampleFormat::F32, 44100, 1};
  s.fake.changed = true;  // the output turned mono since the last pass
  s.notch_unfollowed(K500);

  EXPECT_EQ(s.app->ear, Ear::Both);
  const auto both = static_cast<std::size_t>(Ear::Both), left = static_cast<std::size_t>(Ear::Left);
  EXPECT_EQ(s.app->results.level_db[both][K500], 39);
  EXPECT_TRUE(s.app->results.set[both][K500]);
  EXPECT_FALSE(s.app->results.set[left][K500]) << "nothing sounded in the left ear alone";
  EXPECT_EQ(s.app->results.level_db[left][K500], INITIAL_LEVEL_DB);
  {
    auto state = s.app->state->lock();
    EXPECT_EQ(state->ear, Ear::Both);
    EXPECT_EQ(state->amplitude, std::pow(10.0, -39.0 / 20.0)) << "the level played is the level stored";
  }
  EXPECT_EQ(s.title(), "Audimark - 500 Hz @ -39 dB");
  EXPECT_EQ(s.table_line(K500), "500\t-39\t-\t-");
}

// The stream failed since the last pass, and the listener moves a slider
// before the loop has noticed: the slider moves, but the level is no result
// until a burst at it sounds; the chart and the table leave it out. Sound
// coming back restores the title without any input.
TEST(Results, ALevelMovedWhileNothingSoundsIsNoResultAndTheTitleRecovers) {
  Session s(2);
  s.notch_unfollowed(K500);  // 39 dB, heard
  ASSERT_EQ(s.table_line(K500), "500\t-39\t-\t-");
  s.pass();
  s.fake.on_error(AudioErrorKind::DeviceNotAvailable);
  s.notch_unfollowed(K500);

  const auto both = static_cast<std::size_t>(Ear::Both);
  EXPECT_EQ(s.app->results.level_db[both][K500], 38) << "the slider still moves";
  EXPECT_FALSE(s.app->results.set[both][K500]);
  EXPECT_TRUE(audiogram_points(*s.app).empty());
  EXPECT_EQ(s.table_line(K500), "500\t-\t-\t-");
  EXPECT_EQ(s.title(), SILENT_TITLE);

  s.fake.changed = true;  // an output again
  const std::size_t titles = s.ui.services.titles.size();
  s.pass();
  EXPECT_TRUE(s.app->no_output().empty());
  ASSERT_EQ(s.ui.services.titles.size(), titles + 1);
  EXPECT_EQ(s.title(), APP_TITLE);
}

// Input arriving faster than frames must not keep the loop from following
// the output: the pass that carries input shows the notice.
TEST(Results, AFailureShowsOnThePassThatCarriesInput) {
  Session s(2);
  s.fake.on_error(AudioErrorKind::DeviceNotAvailable);
  EXPECT_TRUE(needs_fresh_frame(*s.app, true));
  s.ui.frame(*s.app);
  EXPECT_NE(s.ui.text().find("Nosoundoutput:Therequesteddeviceisnolongeravailable"), std::string::npos)
      << s.ui.text();
}

bool overlap(const testing::Rect& a, const testing::Rect& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

// A laptop's window (1366 x 768 less a tenth), 760 points wide, and the
// smallest window, each with the longest notice there is (a lost device)
// and the volume warning: no notice runs under a button, nothing leaves
// the window, every slider lies between the ears' row and the monitor, and
// the chart is drawn.
TEST(Layout, NothingOverlapsFromALaptopScreenDownToTheSmallestWindow) {
  for (const ImVec2 window : {ImVec2(1229, 691), ImVec2(760, 900), ImVec2(MIN_WINDOW_WIDTH, MIN_WINDOW_HEIGHT)}) {
    SCOPED_TRACE(::testing::Message() << window.x << " x " << window.y);
    Session s(2, window);
    s.fake.on_error(AudioErrorKind::DeviceNotAvailable);
    for (int i = 0; i < 3; ++i) s.pass();
    const std::vector<testing::Rect> buttons =
        s.ui.rects_of({ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive});
    ASSERT_GE(buttons.size(), 5u) << "the ears, Copy levels, Paste earlier, Guided check";
    for (const ImVec4& colour : {NOTICE_COLOUR, CAUTION_COLOUR}) {
      const std::optional<testing::Rect> notice = s.ui.bounds_of(ImGui::ColorConvertFloat4ToU32(colour));
      ASSERT_TRUE(notice) << "drawn";
      EXPECT_LE(notice->max.x, window.x) << "wrapped within the window";
      for (const testing::Rect& b : buttons) EXPECT_FALSE(overlap(*notice, b)) << "a notice under a button";
    }
    float ears_bottom = 0.0f;
    for (const testing::Rect& b : buttons) {
      EXPECT_LE(b.max.x, window.x) << "every button within reach";
      ears_bottom = std::max(ears_bottom, b.max.y);
    }
    const std::vector<testing::Rect> sliders = s.ui.level_sliders();
    ASSERT_FALSE(sliders.empty());
    const float monitor_top = window.y - plan_window(layout_inputs(*s.app)).bottom_height;
    for (const testing::Rect& r : sliders) {
      EXPECT_GT(r.min.y, ears_bottom + 2 * ImGui::GetTextLineHeight()) << "below the ears' row and its label";
      EXPECT_LT(r.max.y, monitor_top);
    }
    EXPECT_GT(s.ui.vertices_of(LEFT_EAR_COLOUR), 0) << "the chart, its legend at least";
  }
}

}  // namespace
}  // namespace audimark
