// The level columns in real headless ImGui frames: what each kind of input
// does to the level, the burst and the window title.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>

#include "headless_imgui.h"
#include "gui/layout.h"
#include "gui/tone_app.h"

namespace audimark {
namespace {

using testing::HeadlessUi;
using testing::Rect;

constexpr std::size_t K1000 = 16;  // index of the 1000 Hz column

// Where a vertical ImGui slider puts `level`: 2 points of padding and half
// the 10-point grab at each end, 0 at the bottom, 120 at the top.
float slider_y(const Rect& r, double level) {
  const float grab = ImGui::GetStyle().GrabMinSize;
  const float lo = r.max.y - 2.0f - grab / 2, hi = r.min.y + 2.0f + grab / 2;
  return lo - static_cast<float>(level / 120.0) * (lo - hi);
}

// A window wide enough to show all 33 columns, warmed up by one frame.
struct Columns {
  HeadlessUi ui{{2800, 900}};
  ToneApp app;
  std::vector<Rect> sliders;

  explicit Columns(std::uint32_t rate_hz = SAMPLE_RATE_HZ) : app(state_at(rate_hz), nullptr) {
    ui.frame(app);
    sliders = ui.level_sliders();
  }
  static AudioHandle state_at(std::uint32_t rate_hz) {
    AudioHandle state = make_audio_state();
    state->lock()->set_sample_rate(rate_hz);
    return state;
  }
  ImVec2 on_slider(std::size_t i, double level) const { return {sliders[i].centre().x, slider_y(sliders[i], level)}; }
  bool burst_started() { return !app.state->lock()->finished; }
  // Consumes a few samples, so a restart shows as samples_left back at the top.
  void play_a_little() {
    auto s = app.state->lock();
    for (int k = 0; k < 100; ++k) s->next_sample();
  }
};

TEST(LevelColumns, AllThirtyThreeInTableOrderAlignedWithSpaceBetween) {
  Columns c;
  ASSERT_EQ(c.sliders.size(), FREQUENCY_COUNT);
  for (std::size_t i = 1; i < c.sliders.size(); ++i) {
    EXPECT_EQ(c.sliders[i].min.y, c.sliders[0].min.y) << "column " << i;
    EXPECT_GE(c.sliders[i].min.x - c.sliders[i - 1].max.x, 6.0f);
    EXPECT_NEAR(c.sliders[i].height(), 200.0f, 0.5f);
  }
  // Labels come in table order, 25 Hz first, each with the stored level.
  std::string expected;
  for (std::int32_t f : TEST_FREQUENCIES_HZ) expected += std::to_string(f) + "\n-40dB\n";
  expected.pop_back();
  EXPECT_NE(c.ui.text().find(expected), std::string::npos) << c.ui.text();
  EXPECT_TRUE(c.ui.services.titles.empty());
  EXPECT_FALSE(c.burst_started());
}

// One frame of input on a fresh window with 1000 Hz at `start`, and what it must do.
struct InputCase {
  const char* name;
  std::int32_t start;
  std::function<void(Columns&)> act;
  std::int32_t level;          // the 1000 Hz level afterwards
  bool burst;                  // a burst (re)started and the title was sent
};

TEST(LevelColumns, InputSetsLevelStartsBurstAndRetitlesExactlyWhenItShould) {
  auto frame = [](Columns& c, ImVec2 mouse, bool down = false, float wheel = 0.0f) {
    c.ui.frame(c.app, mouse, down, wheel);
  };
  auto click = [&](Columns& c, ImVec2 at) {
    frame(c, at);
    frame(c, at, true);
    frame(c, at);
  };
  const InputCase cases[] = {
      {"wheel up over the slider", 40, [&](Columns& c) { frame(c, c.sliders[K1000].centre(), false, 1.0f); }, 39, true},
      {"wheel down over the slider", 40, [&](Columns& c) { frame(c, c.sliders[K1000].centre(), false, -1.0f); }, 41, true},
      {"three notches in one frame", 40, [&](Columns& c) { frame(c, c.sliders[K1000].centre(), false, 3.0f); }, 39, true},
      {"notches over two frames", 40,
       [&](Columns& c) {
         frame(c, c.sliders[K1000].centre(), false, 1.0f);
         frame(c, c.sliders[K1000].centre(), false, 1.0f);
       },
       38, true},
      {"wheel up at 0", 0, [&](Columns& c) { frame(c, c.sliders[K1000].centre(), false, 1.0f); }, 0, false},
      {"wheel down at 120", 120, [&](Columns& c) { frame(c, c.sliders[K1000].centre(), false, -1.0f); }, 120, false},
      {"wheel over the label", 40,
       [&](Columns& c) { frame(c, {c.sliders[K1000].min.x + 2, c.sliders[K1000].min.y - 12}, false, 1.0f); }, 40, false},
      {"shift and wheel: scrolling sideways", 40,
       [&](Columns& c) { c.ui.frame(c.app, HeadlessUi::Input{c.sliders[K1000].centre(), false, 1.0f, {}, true}); }, 40,
       false},
      {"wheel between columns", 40,
       [&](Columns& c) { frame(c, {c.sliders[K1000].max.x + 3, c.sliders[K1000].centre().y}, false, 1.0f); }, 40, false},
      {"click at the current value", 40, [&](Columns& c) { click(c, c.on_slider(K1000, 40)); }, 40, false},
      {"click elsewhere", 40, [&](Columns& c) { click(c, c.on_slider(K1000, 90)); }, 90, true},
      {"slider +1 and wheel -1 in one frame", 40,
       [&](Columns& c) {
         frame(c, c.on_slider(K1000, 41));
         frame(c, c.on_slider(K1000, 41), true, 1.0f);
         frame(c, c.on_slider(K1000, 41));
       },
       40, true},
      {"drag to the top end", 40,
       [&](Columns& c) {
         frame(c, c.on_slider(K1000, 40));
         frame(c, c.on_slider(K1000, 40), true);
         frame(c, {c.sliders[K1000].centre().x, c.sliders[K1000].min.y - 50}, true);
         frame(c, {c.sliders[K1000].centre().x, c.sliders[K1000].min.y - 50});
       },
       120, true},
      // SDL's backend gives ImGui no pointer position in a frame where the
      // window has neither the pointer nor the keyboard; ImGui's slider
      // would read that as its top end.
      {"a frame with no pointer position while held", 40,
       [&](Columns& c) {
         const ImVec2 at = c.on_slider(K1000, 40);
         frame(c, at);
         frame(c, at, true);
         frame(c, {-FLT_MAX, -FLT_MAX}, true);
         frame(c, at, true);
         frame(c, at);
       },
       40, false},
      {"drag to the bottom end", 40,
       [&](Columns& c) {
         frame(c, c.on_slider(K1000, 40));
         frame(c, c.on_slider(K1000, 40), true);
         frame(c, {c.sliders[K1000].centre().x, c.sliders[K1000].max.y + 80}, true);
         frame(c, {c.sliders[K1000].centre().x, c.sliders[K1000].max.y + 80});
       },
       0, true},
      // ImGui reads the pointer in whole pixels, and one pixel of the
      // 186-pixel track is 0.645 dB: a drag within the pressed pixel sets
      // nothing, one pixel up is the next whole decibel, three are two.
      {"drag within the pressed pixel", 40,
       [&](Columns& c) {
         const ImVec2 at = c.on_slider(K1000, 40);
         const float top = std::floor(at.y), bottom = top + 0.9f;
         frame(c, {at.x, top});
         frame(c, {at.x, top}, true);
         frame(c, {at.x, bottom}, true);
         frame(c, {at.x, bottom});
       },
       40, false},
      {"drag up one pixel", 40,
       [&](Columns& c) {
         const ImVec2 at = c.on_slider(K1000, 40);
         frame(c, at);
         frame(c, at, true);
         frame(c, {at.x, at.y - 1}, true);
         frame(c, {at.x, at.y - 1});
       },
       41, true},
      {"drag up three pixels", 40,
       [&](Columns& c) {
         const ImVec2 at = c.on_slider(K1000, 40);
         frame(c, at);
         frame(c, at, true);
         frame(c, {at.x, at.y - 3}, true);
         frame(c, {at.x, at.y - 3});
       },
       42, true},
  };
  for (const InputCase& k : cases) {
    SCOPED_TRACE(k.name);
    Columns c;
    c.app.set_louder_range(true);  // the whole range, up to full scale
    c.app.levels_db()[K1000] = k.start;
    c.ui.frame(c.app);
    c.sliders = c.ui.level_sliders();  // below the louder range's notice
    k.act(c);
    EXPECT_EQ(c.app.levels_db()[K1000], k.level);
    for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i)
      if (i != K1000) {
        EXPECT_EQ(c.app.levels_db()[i], 40) << "column " << i << " changed";
      }
    if (k.burst) {
      ASSERT_FALSE(c.ui.services.titles.empty());
      EXPECT_EQ(c.ui.services.titles.back(), "Audimark - 1000 Hz @ -" + std::to_string(k.level) + " dB");
      auto s = c.app.state->lock();
      EXPECT_EQ(s->frequency_hz, 1000);
      EXPECT_EQ(s->samples_left, TONE_SAMPLES);
      EXPECT_EQ(s->amplitude, std::pow(10.0, k.level / -20.0));
    } else {
      EXPECT_TRUE(c.ui.services.titles.empty());
      EXPECT_FALSE(c.burst_started());
    }
  }
}

TEST(LevelColumns, WheelNotchSetsOnceAndTheLabelFollowsFromTheNextFrame) {
  Columns c;
  c.ui.frame(c.app, c.sliders[K1000].centre(), false, 1.0f);
  EXPECT_EQ(c.ui.services.titles, std::vector<std::string>{"Audimark - 1000 Hz @ -39 dB"});
  EXPECT_NE(c.ui.text().find("1000\n-40dB"), std::string::npos) << "the label shows the level the frame began with";
  c.ui.frame(c.app, c.sliders[K1000].centre());
  EXPECT_NE(c.ui.text().find("1000\n-39dB"), std::string::npos);
  EXPECT_EQ(c.ui.services.titles.size(), 1u) << "one burst per change";
}

TEST(LevelColumns, SlidersStayPutWhenALabelToTheirLeftChangesWidth) {
  Columns c;
  for (std::int32_t level : {0, 7, 120, 40}) {
    c.app.levels_db()[0] = level;
    c.ui.frame(c.app);
    const auto moved = c.ui.level_sliders();
    ASSERT_EQ(moved.size(), FREQUENCY_COUNT);
    for (std::size_t i = 1; i < FREQUENCY_COUNT; ++i) EXPECT_EQ(moved[i].min.x, c.sliders[i].min.x) << level;
  }
}

TEST(LevelColumns, LevelZeroReadsMinusZero) {
  Columns c;
  c.app.set_louder_range(true);
  c.app.levels_db()[K1000] = 1;
  c.ui.frame(c.app);
  c.sliders = c.ui.level_sliders();
  c.ui.frame(c.app, c.sliders[K1000].centre(), false, 1.0f);
  c.ui.frame(c.app);
  EXPECT_EQ(c.ui.services.titles.back(), "Audimark - 1000 Hz @ -0 dB");
  EXPECT_NE(c.ui.text().find("1000\n-0dB"), std::string::npos);
}

// The new burst starts from its beginning while the one it replaced, at
// 1000 Hz, fades out under it.
TEST(LevelColumns, SettingAnotherColumnStartsItsBurstAndFadesTheRunningOneOut) {
  Columns c;
  c.ui.frame(c.app, c.sliders[K1000].centre(), false, 1.0f);
  c.play_a_little();
  c.ui.frame(c.app, c.sliders[0].centre(), false, -1.0f);
  auto s = c.app.state->lock();
  EXPECT_EQ(s->frequency_hz, 25);
  EXPECT_EQ(s->samples_left, TONE_SAMPLES);
  EXPECT_EQ(s->release.frequency_hz, 1000);
  EXPECT_EQ(s->release.fade_left, release_samples(SAMPLE_RATE_HZ));
  EXPECT_EQ(c.app.levels_db()[K1000], 39);
  EXPECT_EQ(c.app.levels_db()[0], 41);
}

// ImGui's keyboard model: arrows move the focus between sliders, Space
// takes hold of the focused one, then Up and Down move it.
TEST(LevelColumns, ArrowKeysMoveAFocusedSlider) {
  Columns c;
  const ImVec2 at = c.on_slider(K1000 - 1, 40);
  // A click at the current value focuses a slider without setting anything.
  c.ui.frame(c.app, at);
  c.ui.frame(c.app, at, true);
  c.ui.frame(c.app, at);
  ASSERT_TRUE(c.ui.services.titles.empty());
  auto press = [&](ImGuiKey key) {
    c.ui.frame(c.app, HeadlessUi::Input{at, false, 0.0f, {key}});
    c.ui.frame(c.app, HeadlessUi::Input{at, false, 0.0f, {}});
  };
  press(ImGuiKey_RightArrow);  // to the 1000 Hz slider
  press(ImGuiKey_Space);
  ASSERT_TRUE(c.ui.services.titles.empty());
  press(ImGuiKey_UpArrow);
  EXPECT_EQ(c.app.levels_db()[K1000], 41) << "up is towards the top end, 120 dB";
  press(ImGuiKey_DownArrow);
  press(ImGuiKey_DownArrow);
  EXPECT_EQ(c.app.levels_db()[K1000], 39);
  ASSERT_FALSE(c.ui.services.titles.empty());
  EXPECT_EQ(c.ui.services.titles.back(), "Audimark - 1000 Hz @ -39 dB");
  EXPECT_EQ(c.app.state->lock()->frequency_hz, 1000);
}

TEST(Strip, HeadingStaysAfterTheTitleChanges) {
  Columns c;
  c.ui.frame(c.app, c.sliders[5].centre(), false, 1.0f);
  c.ui.frame(c.app);
  EXPECT_EQ(c.ui.text().rfind("AudimarkbyBrightfern&Quillmoor\n", 0), 0u) << c.ui.text().substr(0, 60);
}

// A column above 0.45 of the output's rate would fold back or be cut by the
// card: it is greyed, keeps its level, starts nothing and names nothing in
// the title; a note says why. Every other column plays.
TEST(LevelColumns, ColumnsAboveWhatTheOutputCarriesStartNothingAndANoteSaysWhy) {
  struct Case {
    std::uint32_t rate_hz;
    std::size_t first_silent;  // FREQUENCY_COUNT: none
    std::string note;
  };
  const Case cases[] = {
      {16000, 27, "8-16kHz:thisoutputrunsat16kHz"},
      {22050, 29, "10-16kHz:thisoutputrunsat22.05kHz"},
      {32000, 32, "16kHz:thisoutputrunsat32kHz"},
      {44100, FREQUENCY_COUNT, ""},
  };
  const std::vector<Rect> sliders = Columns().sliders;  // the same places at any rate
  ASSERT_EQ(sliders.size(), FREQUENCY_COUNT);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rate_hz);
    Columns c(k.rate_hz);
    if (k.note.empty())
      EXPECT_EQ(c.ui.text().find("thisoutputrunsat"), std::string::npos);
    else
      EXPECT_NE(c.ui.text().find(k.note), std::string::npos) << c.ui.text();
    for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) {
      SCOPED_TRACE(TEST_FREQUENCIES_HZ[i]);
      const std::size_t titles = c.ui.services.titles.size();
      c.app.state->lock()->finished = true;
      c.ui.frame(c.app, sliders[i].centre(), false, 1.0f);  // a wheel notch
      c.ui.frame(c.app, {sliders[i].centre().x, slider_y(sliders[i], 90)}, true);  // a click
      c.ui.frame(c.app, {sliders[i].centre().x, slider_y(sliders[i], 90)}, false);
      const bool plays = i < k.first_silent;
      EXPECT_EQ(c.burst_started(), plays);
      EXPECT_EQ(c.ui.services.titles.size(), titles + (plays ? 2 : 0));
      EXPECT_EQ(c.app.levels_db()[i], plays ? 90 : INITIAL_LEVEL_DB);
    }
  }
}

}  // namespace
}  // namespace audimark

namespace audimark {
namespace {

// Safe by default: no slider plays louder than the Loudest limit, 20 dB
// below full scale, until the louder range is switched on for the run.
TEST(LevelLimit, EveryInputStopsAtTheLimitAndTheLevelShownIsTheLevelPlayed) {
  struct Case {
    const char* name;
    std::int32_t start;
    std::function<void(Columns&)> act;
    std::int32_t level;
    bool burst;
  };
  auto click = [](Columns& c, ImVec2 at) {
    c.ui.frame(c.app, at);
    c.ui.frame(c.app, at, true);
    c.ui.frame(c.app, at);
  };
  auto wheel = [](Columns& c, float notches) { c.ui.frame(c.app, c.sliders[K1000].centre(), false, notches); };
  const Case cases[] = {
      {"click at the bottom end", 40, [&](Columns& c) { click(c, c.on_slider(K1000, 0)); }, 20, true},
      {"click just beyond the limit", 40, [&](Columns& c) { click(c, c.on_slider(K1000, 12)); }, 20, true},
      {"drag far below the slider", 40,
       [&](Columns& c) {
         c.ui.frame(c.app, c.on_slider(K1000, 40));
         c.ui.frame(c.app, c.on_slider(K1000, 40), true);
         c.ui.frame(c.app, {c.sliders[K1000].centre().x, c.sliders[K1000].max.y + 80}, true);
         c.ui.frame(c.app, {c.sliders[K1000].centre().x, c.sliders[K1000].max.y + 80});
       },
       20, true},
      {"wheel up at the limit", 20, [&](Columns& c) { wheel(c, 1.0f); }, 20, false},
      {"wheel up one above it", 21, [&](Columns& c) { wheel(c, 1.0f); }, 20, true},
      // Set while the louder range was on: never louder still, and a move
      // the other way lands at the limit.
      {"wheel up beyond the limit", 5, [&](Columns& c) { wheel(c, 1.0f); }, 5, false},
      {"wheel down beyond the limit", 5, [&](Columns& c) { wheel(c, -1.0f); }, 20, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Columns c;
    c.app.levels_db()[K1000] = k.start;
    c.ui.frame(c.app);
    k.act(c);
    EXPECT_EQ(c.app.levels_db()[K1000], k.level);
    EXPECT_EQ(c.burst_started(), k.burst);
    if (k.burst) {
      EXPECT_EQ(c.ui.services.titles.back(), "Audimark - 1000 Hz @ -" + std::to_string(k.level) + " dB");
      EXPECT_EQ(c.app.state->lock()->amplitude, std::pow(10.0, k.level / -20.0));
    }
  }
}

// The part beyond the limit is hatched over on every slider; Ctrl+U opens
// the louder range, says so in red, and a click at the bottom is then full
// scale. The volume warning stands until the first tone.
TEST(LevelLimit, CtrlUOpensTheLouderRangeAndTheWindowSaysSo) {
  Columns c;
  const ImU32 out_of_reach = IM_COL32(0, 0, 0, 150);
  auto hatched = [&] { return c.ui.rects_in({out_of_reach}); };
  ASSERT_EQ(hatched().size(), FREQUENCY_COUNT);
  const float limit_y = slider_y(c.sliders[K1000], 20);
  EXPECT_NEAR(hatched()[K1000].min.y, limit_y + ImGui::GetStyle().GrabMinSize / 2, 1.0f)
      << "from just below the handle at the limit";
  EXPECT_EQ(hatched()[K1000].max.y, c.sliders[K1000].max.y);
  EXPECT_NE(c.ui.text().find("Beforethefirsttone,turnthesystemvolumedowntoaquarterorless"), std::string::npos);
  EXPECT_EQ(c.ui.text().find("Louderrange:"), std::string::npos);

  c.ui.press_with_ctrl(c.app, testing::KEY_U);
  EXPECT_FALSE(c.app.louder_range) << "not before the listener says yes";
  EXPECT_NE(c.ui.text().find("Openthelouderrange?"), std::string::npos) << c.ui.text();
  c.ui.press(c.app, ImGuiKey_Escape);
  EXPECT_FALSE(c.app.louder_range) << "Escape leaves it shut";
  c.ui.press_with_ctrl(c.app, testing::KEY_U);
  c.ui.press(c.app, ImGuiKey_Enter);
  EXPECT_TRUE(c.app.louder_range);
  EXPECT_TRUE(hatched().empty());
  EXPECT_NE(c.ui.text().find("Louderrange:uptofullscale"), std::string::npos);
  EXPECT_NE(c.ui.text().find(std::string("Loudest") + "nolimit"), std::string::npos) << "Loudest limits no slider";
  c.sliders = c.ui.level_sliders();
  const ImVec2 bottom = c.on_slider(K1000, 0);
  c.ui.frame(c.app, bottom);
  c.ui.frame(c.app, bottom, true);
  c.ui.frame(c.app, bottom);
  EXPECT_EQ(c.app.levels_db()[K1000], 0);
  EXPECT_EQ(c.ui.services.titles.back(), "Audimark - 1000 Hz @ -0 dB");
  EXPECT_EQ(c.ui.text().find("Beforethefirsttone"), std::string::npos) << "a tone has played";

  c.ui.press_with_ctrl(c.app, testing::KEY_U);
  EXPECT_FALSE(c.app.louder_range);
  EXPECT_EQ(c.app.slider_limit_db(), DEFAULT_LOUDEST_DB);
  EXPECT_EQ(c.ui.text().find("Louderrange:"), std::string::npos);
  c.ui.press_with_ctrl(c.app, testing::KEY_U);
  EXPECT_TRUE(c.app.louder_range) << "asked once a run";
}

}  // namespace
}  // namespace audimark
