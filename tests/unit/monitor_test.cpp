// The waveform monitor: its snapshot, its readouts, and what a headless
// frame draws from them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "headless_imgui.h"
#include "gui/waveform_monitor.h"

namespace audimark {
namespace {

using testing::HeadlessUi;
using testing::Rect;

// Vertices and rectangles are picked out by their exact colour, alpha included, so these must
// equal what the monitor draws. The faded edge vertices of smoothed lines have another alpha and
// are not counted.
constexpr ImU32 TRACE = IM_COL32(51, 230, 77, 255);
constexpr ImU32 BACKGROUND = IM_COL32(20, 20, 26, 255);
constexpr ImU32 BORDER = IM_COL32(46, 46, 56, 255);
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

void fill_ring(SharedAudio& shared, float value) {
  // The lock is held by the returned object until the end of the scope, so the ring is filled as
  // one step and released before the caller takes a snapshot.
  auto s = shared.lock();
  std::fill(s->history.begin(), s->history.end(), value);
}

// A burst playing at `level` long enough to fill the whole ring.
void play(SharedAudio& shared, std::int32_t level, int samples = 40000) {
  start_tone(shared, 16, level);
  auto s = shared.lock();
  // 40000 samples are more than the ring's 32768 slots, so nothing from before the burst is left
  // in it.
  for (int i = 0; i < samples; ++i) s->next_sample();
}

void mark_failed(SharedAudio& shared) {
  try {
    // The exception leaves the scope while the lock is held, and it is the release during that
    // unwinding that marks it failed. The exception is swallowed here so the test can go on with
    // the failed state.
    auto held = shared.lock();
    throw std::runtime_error("fault");
  } catch (const std::runtime_error&) {
  }
}

TEST(MonitorSnapshot, WindowLengthFollowsTheTimeWindowAtTheStreamsRateWithinTheRing) {
  struct Case {
    std::uint32_t rate;
    double seconds;
    std::size_t n;
  };
  // The length is rate times seconds, held between 2 and the ring's 32768. So 44100 * 0.7 = 30870
  // fits, 48000 * 0.7 = 33600 is capped, and 44100 * 0.00003 is about 1.3 and becomes 2. NaN gives
  // the minimum too, and 1e300 must be capped before it is made an integer, where it would
  // overflow.
  const Case cases[] = {
      {44100, 0.1, 4410}, {44100, 0.5, 22050}, {44100, 0.7, 30870}, {44100, 0.8, 32768}, {44100, 2.0, 32768},
      {44100, 0.0, 2},    {44100, -3.0, 2},    {44100, NaN, 2},     {44100, 1e300, 32768}, {44100, 0.00003, 2},
      {48000, 0.1, 4800}, {48000, 0.5, 24000}, {48000, 0.7, 32768}, {96000, 0.1, 9600}, {96000, 0.4, 32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.seconds) + " s");
    SharedAudio shared;
    // Each lock() here is a temporary that is released at the end of its statement, so the next
    // statement and the snapshot can take the lock in turn.
    shared.lock()->set_sample_rate(c.rate);
    shared.lock()->window_seconds = c.seconds;
    const auto snap = take_monitor_snapshot(shared);
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->samples.size(), c.n);
  }
}

TEST(MonitorSnapshot, CopiesTheWindowOldestFirstAcrossTheWrap) {
  SharedAudio shared;
  {
    auto s = shared.lock();
    // Every slot holds its own index, which a float represents exactly at this size, so a sample's
    // value tells which slot it came from.
    for (std::size_t i = 0; i < HISTORY_LEN; ++i) s->history[i] = static_cast<float>(i);
    s->write_index = 100;
    s->window_seconds = 0.1;
  }
  const auto snap = take_monitor_snapshot(shared);
  ASSERT_EQ(snap->samples.size(), 4410u);
  // The window starts at slot 32768 - 4410 + 100 = 28458. From there 4310 samples run to the end
  // of the ring, at positions 0 to 4309, and the last 100 come from slots 0 to 99.
  EXPECT_EQ(snap->samples.front(), static_cast<float>(HISTORY_LEN - 4410 + 100));
  EXPECT_EQ(snap->samples[4309], static_cast<float>(HISTORY_LEN - 1));
  EXPECT_EQ(snap->samples[4310], 0.0f);
  EXPECT_EQ(snap->samples.back(), 99.0f) << "the newest sample, just before write_index";
}

TEST(MonitorSnapshot, SignalMeansSomeSlotAboveOneBillionthAnywhereInTheRing) {
  struct Case {
    const char* name;
    float everywhere;
    std::size_t slot;
    float at_slot;
    bool signal;
  };
  // The threshold itself is no signal, in either sign, and NaN compares as not above it. With
  // write_index at 20000 and a window of 4410 samples, slot 5 and the last slot both lie outside
  // the window, so these cases fail if the window alone is searched.
  const Case cases[] = {
      {"silence", 0.0f, 0, 0.0f, false},
      {"all NaN", std::nanf(""), 0, std::nanf(""), false},
      {"all at the threshold", 1e-9f, 0, -1e-9f, false},
      {"one loud slot at the ring's end", 0.0f, HISTORY_LEN - 1, 2e-9f, true},
      {"one negative slot outside the window", 0.0f, 5, -1e-8f, true},
  };
  for (const Case& c : cases) {
    SharedAudio shared;
    fill_ring(shared, c.everywhere);
    {
      auto s = shared.lock();
      s->history[c.slot] = c.at_slot;
      s->write_index = 20000;
      s->window_seconds = 0.1;
    }
    EXPECT_EQ(take_monitor_snapshot(shared)->has_signal, c.signal) << c.name;
  }
}

TEST(MonitorSnapshot, ReadoutsArePlainFixedPoint) {
  // Zoom is one over the amplitude. The figures fit an amplitude of 0.999999 * 10^(-level / 20):
  // at level 120 that prints as 0.00000100, yet its reciprocal is 1000001.00 and not a round
  // million.
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "Amplitude: 0.99999900  |  Output: 99.999900%  |  Zoom: x1.00"},
      {60, "Amplitude: 0.00100000  |  Output: 0.100000%  |  Zoom: x1000.00"},
      {120, "Amplitude: 0.00000100  |  Output: 0.000100%  |  Zoom: x1000001.00"},
  };
  for (const auto& [level, text] : cases) {
    SharedAudio shared;
    start_tone(shared, 16, level);
    EXPECT_EQ(level_readout(*take_monitor_snapshot(shared)), text);
  }
  // An amplitude with no usable reciprocal falls back to a zoom of 1 instead of infinity, a
  // negative scale or NaN.
  for (double amplitude : {0.0, -1.0, NaN}) {
    SharedAudio shared;
    shared.lock()->amplitude = amplitude;
    EXPECT_EQ(take_monitor_snapshot(shared)->zoom, 1.0) << amplitude;
  }
}

TEST(MonitorSnapshot, NoneWhileTheLockIsFailed) {
  SharedAudio shared;
  mark_failed(shared);
  EXPECT_FALSE(take_monitor_snapshot(shared));
}

TEST(MonitorDrawing, StartUpShowsGridReadoutsLabelsAndTheMessage) {
  HeadlessUi ui;
  ToneApp app(make_audio_state(), nullptr);
  ui.frame(app);
  const std::string text = ui.text();
  // The drawn text is compared without its spaces, so "no tone yet" is looked for as "notoneyet".
  // New expectations have to be written the same way.
  for (const char* expected : {"Frequency:notoneyet\n", "Amplitude:-|Output:-|Zoom:x1.00\n",
                               "TimeWindow:0.50s\n", "-now\n", "Norecenttoneoutput", "Time"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
  EXPECT_EQ(ui.vertices_of(TRACE), 0);
  EXPECT_GE(ui.vertices_of(IM_COL32(90, 90, 102, 160)), 20 * 4) << "9 + 11 grid lines";
}

TEST(MonitorDrawing, TraceHasOneVertexPerSampleOfTheWindow) {
  const std::pair<double, int> cases[] = {{0.1, 4410}, {0.5, 22050}, {0.8, 32768}, {2.0, 32768}};
  for (const auto& [seconds, points] : cases) {
    SCOPED_TRACE(seconds);
    HeadlessUi ui;
    ToneApp app(make_audio_state(), nullptr);
    play(*app.state, 60);
    app.state->lock()->window_seconds = seconds;
    ui.frame(app);
    // Two full-colour vertices per point, plus the points chunks share.
    const int chunks = (points - 2) / static_cast<int>(TRACE_CHUNK_POINTS) + 1;
    // Neighbouring chunks both draw the point where they meet, so the trace stays unbroken and
    // that point is counted twice. Cut into three chunks, for example, 32768 points give 2 *
    // (32768 + 2) = 65540 vertices.
    EXPECT_EQ(ui.vertices_of(TRACE), 2 * (points + chunks - 1));
    EXPECT_EQ(ui.text().find("Norecenttoneoutput"), std::string::npos);
    EXPECT_NE(ui.text().find("Zoom:x1000.00"), std::string::npos);
  }
}

TEST(MonitorDrawing, SilentOrInvisibleRingsShowTheMessageInstead) {
  for (float value : {0.0f, std::nanf(""), 1e-9f}) {
    SCOPED_TRACE(value);
    HeadlessUi ui;
    ToneApp app(make_audio_state(), nullptr);
    fill_ring(*app.state, value);
    ui.frame(app);
    EXPECT_EQ(ui.vertices_of(TRACE), 0);
    EXPECT_NE(ui.text().find("Norecenttoneoutput"), std::string::npos);
  }
}

// The outline is one point wide, lies inside the background's edge, and sits
// on whole pixels, so nothing is blended at 1x or at fractional scales.
TEST(MonitorDrawing, BorderIsOnePointOnWholePixelsInsideTheBackground) {
  for (float scale : {1.0f, 1.25f, 1.5f, 2.0f}) {
    SCOPED_TRACE(scale);
    HeadlessUi ui({1152 * scale, 1200 * scale}, scale);  // room for the full monitor
    ToneApp app(make_audio_state(), nullptr);
    ui.frame(app);
    ui.frame(app);
    const auto backgrounds = ui.rects_in({BACKGROUND});
    ASSERT_EQ(backgrounds.size(), 1u);
    const Rect plot = backgrounds[0];
    const auto strips = ui.rects_in({BORDER});
    ASSERT_EQ(strips.size(), 4u);
    // One point in whole pixels and never less than one: 1.25 rounds to 1 pixel, 1.5 and 2.0 to 2.
    const float width = std::max(1.0f, std::round(scale));
    auto whole = [](float v) { return v == std::round(v); };
    float area = 0;
    for (const Rect& s : strips) {
      EXPECT_TRUE(whole(s.min.x) && whole(s.min.y) && whole(s.max.x) && whole(s.max.y));
      EXPECT_EQ(std::min(s.width(), s.height()), width);
      EXPECT_TRUE(s.min.x >= plot.min.x && s.max.x <= plot.max.x && s.min.y >= plot.min.y && s.max.y <= plot.max.y);
      area += s.width() * s.height();
    }
    EXPECT_TRUE(whole(plot.min.x) && whole(plot.min.y) && whole(plot.max.x) && whole(plot.max.y));
    // Four strips that touch every edge without overlapping make exactly the frame.
    EXPECT_EQ(area, plot.width() * plot.height() - (plot.width() - 2 * width) * (plot.height() - 2 * width));
    const auto touches = [&](auto edge) { return std::any_of(strips.begin(), strips.end(), edge); };
    // The shape is checked along with the edge, because a horizontal strip also reaches the left
    // and right edges with its ends and would otherwise pass for a missing vertical one.
    EXPECT_TRUE(touches([&](const Rect& s) { return s.min.x == plot.min.x && s.height() > s.width(); }));
    EXPECT_TRUE(touches([&](const Rect& s) { return s.max.x == plot.max.x && s.height() > s.width(); }));
    EXPECT_TRUE(touches([&](const Rect& s) { return s.min.y == plot.min.y && s.width() > s.height(); }));
    EXPECT_TRUE(touches([&](const Rect& s) { return s.max.y == plot.max.y && s.width() > s.height(); }));
    EXPECT_NEAR(plot.height(), 360.0f * scale, 1.0f);
  }
}

TEST(MonitorDrawing, FailedLockLeavesBackgroundBorderAndAnUnkeptSlider) {
  HeadlessUi ui;
  ToneApp app(make_audio_state(), nullptr);
  play(*app.state, 0);
  // Stored before the lock fails, and different from the 0.5 the slider then starts from, so the
  // last check can tell an untouched value from one the slider wrote.
  app.state->lock()->window_seconds = 1.5;
  mark_failed(*app.state);
  ui.frame(app);
  ui.frame(app);  // the panel settles at its contents' height
  EXPECT_EQ(ui.rects_in({BACKGROUND}).size(), 1u);
  EXPECT_EQ(ui.rects_in({BORDER}).size(), 4u);
  EXPECT_EQ(ui.vertices_of(TRACE), 0);
  const std::string text = ui.text();
  EXPECT_EQ(text.find("Frequency"), std::string::npos);
  EXPECT_EQ(text.find("Norecenttoneoutput"), std::string::npos);
  EXPECT_NE(text.find("0.5"), std::string::npos) << "the slider starts from 0.5";

  const auto time = ui.rects_of({ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive});
  // The time slider is vertical and the tallest frame on the panel, which is how it is found. All
  // three frame colours are searched because the colour changes while the mouse is over it or
  // holds it.
  const auto slider = *std::max_element(time.begin(), time.end(), [](auto& a, auto& b) { return a.height() < b.height(); });
  const ImVec2 top{slider.centre().x, slider.min.y + 3};
  // A click takes three frames: the mouse arrives, the button goes down, and it is released.
  ui.frame(app, top);
  ui.frame(app, top, true);
  ui.frame(app, top);
  EXPECT_EQ((*app.state->lock()).window_seconds, 1.5) << "not stored";
}

TEST(MonitorDrawing, TimeSliderStoresWholeTenthsAndShowsFromTheNextFrame) {
  HeadlessUi ui({1152, 1200});  // room for the full monitor
  ToneApp app(make_audio_state(), nullptr);
  ui.frame(app);
  ui.frame(app);  // the panel settles at its contents' height
  const auto frames = ui.rects_of({ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive});
  const auto slider = *std::max_element(frames.begin(), frames.end(), [](auto& a, auto& b) { return a.height() < b.height(); });
  ASSERT_NEAR(slider.height(), 360.0f, 0.5f);
  ASSERT_NEAR(slider.width(), 36.0f, 0.5f);
  // The slider's top is its largest value. The middle is 1.05, which is no whole tenth and is
  // stored as a neighbouring one, hence the tolerance of just over 0.05 below.
  const std::pair<float, double> clicks[] = {{slider.min.y + 1, 2.0}, {slider.max.y - 1, 0.1}, {slider.centre().y, 1.05}};  // the middle of 0.1 .. 2.0
  for (const auto& [y, expected] : clicks) {
    const ImVec2 at{slider.centre().x, y};
    ui.frame(app, at);
    ui.frame(app, at, true);
    ui.frame(app, at);
    const double stored = app.state->lock()->window_seconds;
    EXPECT_NEAR(stored, expected, 0.051);
    EXPECT_NEAR(stored * 10.0, std::round(stored * 10.0), 1e-9) << "a whole number of tenths";
    // One more frame, since the readout shows a new setting from the frame after it was stored. A
    // stored 2.0 is then shown as 0.74, the 32768 / 44100 seconds the ring can hold.
    ui.frame(app);
    char readout[40];
    // What is drawn: the ring holds 0.74 s at 44.1 kHz.
    std::snprintf(readout, sizeof readout, "TimeWindow:%.2fs", std::min(stored, HISTORY_LEN / 44100.0));
    EXPECT_NE(ui.text().find(readout), std::string::npos) << readout;
  }
}

// ImGui's indices are 16-bit: no command may reach past 65 536 vertices
// and every index must land inside the vertex buffer.
TEST(MonitorDrawing, FullRingStaysInsideTheSixteenBitIndexLimit) {
  for (float scale : {1.0f, 1.25f}) {
    SCOPED_TRACE(scale);
    HeadlessUi ui({980 * scale, 900 * scale}, scale);
    ToneApp app(make_audio_state(), nullptr);
    play(*app.state, 0);
    app.state->lock()->window_seconds = 2.0;
    ui.frame(app);
    ui.frame(app);
    const ImDrawData* data = ImGui::GetDrawData();
    int commands = 0;
    for (int l = 0; l < data->CmdListsCount; ++l) {
      const ImDrawList* list = data->CmdLists[l];
      for (const ImDrawCmd& cmd : list->CmdBuffer) {
        ++commands;
        unsigned lo = ~0u, hi = 0;
        for (unsigned e = 0; e < cmd.ElemCount; ++e) {
          // An index counts from its command's vertex offset, so the offset is added to get the
          // real place in the list's vertex buffer.
          const unsigned v = list->IdxBuffer[static_cast<int>(cmd.IdxOffset + e)] + cmd.VtxOffset;
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
        // Without indices lo and hi still have their starting values, which describe no vertex.
        if (cmd.ElemCount == 0) continue;
        EXPECT_LT(hi, static_cast<unsigned>(list->VtxBuffer.Size));
        // The span matters, not the highest vertex: a command may lie far into a large buffer as
        // long as its vertices fit within 65536 of its own offset.
        EXPECT_LE(hi - lo + 1, 65536u);
      }
    }
    // More trace vertices than one 16-bit range can address, which proves that the checks above
    // ran on a trace that had to be split.
    EXPECT_GT(ui.vertices_of(TRACE), 2 * 32768);
    EXPECT_GT(commands, 2) << "the trace needed more than one command";
  }
}

}  // namespace
}  // namespace audimark
