// Outputs as people have them: the default moving to another device while
// the program runs, none left, one at 16 kHz, one with six channels. The
// stream follows each in its own rate and channels, so that every burst
// still arrives as generated, and the window says what cannot sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "burst.h"
#include "harness.h"
#include "stall_watch.h"
#include "twenty_bursts.h"
#include "gui/tone_app.h"
#include "window_parts.h"

namespace e2e {
namespace {

using audimark::Ear;

std::string spec(int channels, std::uint32_t rate) {
  return "float32le " + std::to_string(channels) + "ch " + std::to_string(rate) + "Hz";
}

// Waits until the program's one stream has `wanted` as its sample spec.
bool stream_becomes(const SoundServer& server, App& app, const std::string& wanted) {
  return eventually([&] { return stream_specs(server, app.process().pid()) == std::vector<std::string>{wanted}; }, 5s);
}

// Headphones plugged in and out: the default switches between outputs that
// were all there from the start, and nothing is added or removed. After each
// move the stream has the new output's own rate and channels, the ears
// follow its channel count, each keeps its levels, and the next notch
// arrives exact at its level in its channel.
TEST(Outputs, TheStreamFollowsEachMoveOfTheDefaultInItsOwnRateAndChannels) {
  SoundServer& pulse = Servers::get().pulse();
  struct Output {
    const char* name;
    std::uint32_t rate;
    int channels;
  };
  const Output a{"audimark_e2e_a44", 44100, 2}, b{"audimark_e2e_b48", 48000, 2}, mono{"audimark_e2e_m44", 44100, 1};
  std::vector<std::string> modules;
  for (const Output& o : {a, b, mono}) modules.push_back(pulse.add_sink(o.name, o.rate, "float32le", o.channels));
  pulse.pactl({"set-default-sink", a.name});

  App app;
  focus(app);
  const std::vector<Box> grabs = wait_for_level_grabs(app, K500 + 1);
  ASSERT_GT(grabs.size(), K500);
  tap(app, {"l"});
  ASSERT_TRUE(wheel_over(app, grabs[K500], 4, "Audimark - 500 Hz @ -39 dB (left ear)")) << app.title();
  EXPECT_TRUE(stream_becomes(pulse, app, spec(2, 44100)));
  std::this_thread::sleep_for(1000ms);  // the burst plays on at the first move

  struct Move {
    const Output* to;
    const char* key;  // typed after the move, if any
    int level;        // the notch's level in the ear that plays
    Ear ear;
  };
  const Move moves[] = {
      {&b, nullptr, 38, Ear::Left},   // 44.1 to 48 kHz
      {&mono, nullptr, 39, Ear::Both},  // Left falls back to Both, which has its own levels
      {&b, "l", 37, Ear::Left},       // stereo again: Left on offer, with its levels
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.to->name);
    pulse.pactl({"set-default-sink", m.to->name});
    EXPECT_TRUE(stream_becomes(pulse, app, spec(m.to->channels, m.to->rate)))
        << "its own rate and channels, nothing converted";
    Recorder recorder(pulse, m.to->rate, m.to->name, m.to->channels);
    if (m.key) tap(app, {m.key});
    const std::string title = "Audimark - 500 Hz @ -" + std::to_string(m.level) + " dB" + audimark::ear_suffix(m.ear);
    EXPECT_TRUE(wheel_over(app, grabs[K500], 4, title)) << app.title();
    std::this_thread::sleep_for(3500ms);
    const std::vector<float> recording = recorder.stop();
    if (m.to->channels == 1)
      EXPECT_EQ(match_burst(recording, expected_burst(K500, m.level, m.to->rate)).problem, "") << "at its level";
    else
      expect_in_their_ears(recording, {{K500, m.level, m.ear}}, m.to->rate);
  }
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.standard_error(), "");
  pulse.pactl({"set-default-sink", pulse.sink});
  for (const std::string& module : modules) pulse.pactl({"unload-module", module});
}

// PipeWire's PulseAudio service announces the move as PulseAudio does: the
// stream follows from a 44.1 kHz output to a 48 kHz one and the burst
// arrives exact there, or the next one after damage a stall explains (see
// expect_exact). The graph runs at 48 kHz, as on a desktop.
TEST(Outputs, OnPipeWireTheStreamFollowsAMoveTo48kHz) {
  const StallWatch watch;
  PipeWireServer pipewire(Servers::get().display, /*session_manager=*/true, /*graph_rate_hz=*/0);
  const std::string module = pipewire.add_sink("audimark_e2e_pw44", 44100);
  pipewire.pactl({"set-default-sink", "audimark_e2e_pw44"});
  App app(launch_on(pipewire));
  const std::vector<Box> grabs = start_500_hz_at_39(app);
  ASSERT_FALSE(grabs.empty());
  EXPECT_TRUE(stream_becomes(pipewire, app, spec(1, 44100)));
  pipewire.pactl({"set-default-sink", pipewire.sink});  // its own, at 48 kHz
  EXPECT_TRUE(stream_becomes(pipewire, app, spec(1, 48000)));
  Recorder recorder(pipewire, 48000);
  const Listener listener{"PipeWire at 48 kHz", PIPEWIRE_PULSE_PATH, watch, recorder};
  int level = 39;
  Excuses excuses;
  expect_exact_notch(listener, app, grabs[K500], level, "a notch after the move", excuses);
  recorder.stop();
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.standard_error(), "");
  pipewire.pactl({"unload-module", module});
}

// Copies the levels (Ctrl+C) and expects nothing set at 500 Hz, in the
// table and as a grey mark on the chart below the strip.
void expect_no_result_at_500_hz(App& app, const std::vector<Box>& grabs) {
  app.move(5, 5);
  app.xdotool({"windowfocus", "--sync", std::to_string(*app.window())});
  const std::string table = copy_table(app);
  EXPECT_NE(table.find("\n500\t-\t-\t-\n"), std::string::npos) << table;
  const Image image = app.capture();
  const std::optional<Box> plot = monitor_plot(image);
  ASSERT_TRUE(plot);
  std::vector<Box> grey = find_colour(image, 160, 160, 160, 2, {grabs[0].y1 + 80, plot->y0});
  EXPECT_EQ(grey.size(), 1u) << "the legend's diamond alone";
}

// The only output unplugged: the window says so and a notch names no burst;
// an output appearing again brings sound back, with nothing to do.
TEST(Outputs, WithNoOutputLeftTheWindowSaysSoAndAReturningOneBringsSoundBack) {
  PulseServer own(Servers::get().display);
  App app(launch_on(own));
  const std::vector<Box> grabs = start_500_hz_at_39(app);
  ASSERT_FALSE(grabs.empty());
  own.pactl({"unload-module", "module-null-sink"});
  EXPECT_TRUE(eventually([&] { return shows_no_output_notice(app.capture()); }, 5s)) << "the notice is drawn";
  app.click(4);
  EXPECT_TRUE(eventually([&] { return app.title() == "Audimark - nothing playing: no sound output"; })) << app.title();

  own.add_sink(own.sink);
  own.pactl({"set-default-sink", own.sink});
  EXPECT_TRUE(eventually([&] { return !shows_no_output_notice(app.capture()); }, 5s)) << "the notice goes";
  EXPECT_TRUE(eventually([&] { return app.title() == audimark::APP_TITLE; })) << "and the title with it";
  // The level moved while nothing sounded is no result, and neither is the
  // one it replaced: not in the copy, not on the chart.
  expect_no_result_at_500_hz(app, grabs);
  Recorder recorder(own);
  EXPECT_TRUE(wheel_over(app, grabs[K500], 4, "Audimark - 500 Hz @ -37 dB")) << app.title();
  std::this_thread::sleep_for(3500ms);
  EXPECT_EQ(match_burst(recorder.stop(), expected_burst(K500, 37)).problem, "") << "the next burst whole";
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
}

// Stock PulseAudio makes up a "Dummy Output" (auto_null, from
// module-always-sink) when the last real output goes. Nobody hears it: the
// window says that no sound goes out, and a level moved then is no result.
TEST(Outputs, ADummyOutputTheServerMadeUpIsNoOutput) {
  PulseServer own(Servers::get().display);
  own.pactl({"load-module", "module-always-sink"});
  App app(launch_on(own));
  const std::vector<Box> grabs = start_500_hz_at_39(app);
  ASSERT_FALSE(grabs.empty());
  own.pactl({"unload-module", "module-null-sink"});
  EXPECT_TRUE(eventually([&] { return own.pactl({"get-default-sink"}).rfind("auto_null", 0) == 0; }))
      << "the server made up its dummy";
  EXPECT_TRUE(eventually([&] { return shows_no_output_notice(app.capture()); }, 5s)) << "the notice is drawn";
  EXPECT_TRUE(wheel_over(app, grabs[K500], 4, "Audimark - nothing playing: no sound output")) << app.title();
  expect_no_result_at_500_hz(app, grabs);
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
}

// A headset in its 16 kHz call mode carries up to 7 kHz. The stream runs at
// 16 kHz; the six columns from 8 kHz up are greyed, a note says why, and a
// notch on 12.5 kHz starts nothing and leaves the sink silent; 5 kHz
// arrives sample for sample.
TEST(Outputs, At16kHzTheColumnsItCannotCarryStartNothingAndANoteSaysWhy) {
  SoundServer& pulse = Servers::get().pulse();
  const DefaultSink sink(pulse, "audimark_e2e_16k", 16000, "float32le", 2);
  Recorder recorder(pulse, 16000, sink.name, 2);
  const StallWatch watch;
  App app;
  ASSERT_TRUE(app.window());
  std::vector<Box> grabs = wait_for_level_grabs(app, 15);
  ASSERT_GE(grabs.size(), 15u);
  EXPECT_TRUE(stream_becomes(pulse, app, spec(2, 16000)));
  EXPECT_FALSE(find_colour(app.capture(), 128, 128, 128, 2, {0, 90}).empty()) << "the note, in the ears' row";

  // The strip scrolled to its end: 18 to 32 on screen, of which 27 up are greyed.
  const int pitch = grabs[1].cx() - grabs[0].cx();
  app.move(grabs[5].cx(), grabs[5].cy());
  app.xdotool({"keydown", "shift"});
  for (int i = 0; i < 40; ++i) app.click(5);
  app.xdotool({"keyup", "shift"});
  std::this_thread::sleep_for(300ms);
  app.move(5, 5);
  std::this_thread::sleep_for(300ms);
  const std::vector<Box> shown = level_grabs(app.capture());
  app.screenshot("e2e-16khz.png");
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(grabs.size() - shown.size(), 6u) << "six columns greyed";
  const std::string before = app.title();
  const Box last = shown.back();  // 7 kHz
  const Box k12500{last.x0 + 5 * pitch, last.y0, last.x1 + 5 * pitch, last.y1};
  app.move(k12500.cx(), k12500.cy());
  std::this_thread::sleep_for(200ms);
  app.click(4);
  app.click(1);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(app.title(), before) << "no title names 12.5 kHz";
  const std::size_t silent_until = recorder.read_from(0).size();

  const Box k5000{last.x0 - 2 * pitch, last.y0, last.x1 - 2 * pitch, last.y1};
  // 5 kHz in both ears, each channel exact and in step. Damage that a
  // measured stall of the machine explains plays one notch more, once.
  const Listener listener{"5000 Hz at 16 kHz", PULSE_PATH, watch, recorder};
  Excuses excuses;
  std::size_t from = silent_until / 2;
  for (int level = 39;; --level) {
    EXPECT_TRUE(wheel_over(app, k5000, 4, "Audimark - 5000 Hz @ -" + std::to_string(level) + " dB")) << app.title();
    const auto titled = std::chrono::steady_clock::now();
    const std::vector<float> burst = expected_burst(24, level, 16000);
    BurstMatch left, right;
    eventually([&] {
      const std::vector<float> frames = recorder.read_from(0);
      left = match_burst(channel_of(frames, 2, 0), burst, from);
      right = match_burst(channel_of(frames, 2, 1), burst, from);
      return left.placed && !left.cut_short && right.placed && !right.cut_short;
    }, 8s);
    if (left.problem.empty() && right.problem.empty()) {
      EXPECT_EQ(left.start, right.start) << "both channels in step";
      break;
    }
    // A stall damages both channels alike: damage to one alone, or
    // different in each, is a fault of the program's channels.
    const bool alike = left.problem == right.problem && left.start == right.start;
    const std::string where = "-" + std::to_string(level) + " dB";
    if (!alike || left.cut_short || !excused(listener, left, where.c_str(), excuses)) {
      keep_damaged(recorder, "5000 Hz at 16 kHz");
      ADD_FAILURE() << "front-left: " << left.problem << "; front-right: " << right.problem;
      print_stalls(watch.stalls(), Since{titled, "the 5000 Hz title"});
      break;
    }
    from = left.start + burst.size();
  }
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  const std::vector<float> recording = recorder.stop();
  EXPECT_TRUE(std::all_of(recording.begin(), recording.begin() + static_cast<std::ptrdiff_t>(silent_until),
                          [](float s) { return s == 0.0f; }))
      << "exact silence after the 12.5 kHz notch";
}

// Surround outputs: the stream has the output's own channels where SDL's
// PulseAudio driver names them as the output does (5.1), so the server
// upmixes nothing into the centre or the rear, and each burst is exact in
// its front channel(s) and exact zeros everywhere else. Where it names them
// otherwise (4.0, 7.1) the server copies a front channel into the rear or
// side channel on its own side: front-left and front-right stay exact, and
// nothing of a burst reaches a channel of the other side or the centre.
// Damage that a measured stall of the machine explains plays the layout
// once more.
using Side = std::optional<Ear>;
struct Layout {
  const char* name;
  int channels;
  const char* map;
  int stream_channels;
  std::vector<Side> side;  // channels the server may copy a side into
};
constexpr const char* MAP_5_1 = "front-left,front-right,rear-left,rear-right,front-center,lfe";

// Whether every burst damaged in a front channel was damaged where a
// measured stall of the machine explains it (and one was): the table then
// plays again, and must be exact. One stall may reach both front channels
// of the burst it falls in, so a run excuses two damaged channels.
bool damage_at_stalls(const std::vector<float>& frames, const std::vector<EarBurst>& played, const Recorder& recorder,
                      const StallWatch& watch, const Layout& l, PathTiming path) {
  Excuses excuses(2);
  bool damaged = false;
  std::size_t from = 0;
  for (const EarBurst& p : played) {
    const std::vector<float> burst = expected_burst(p.index, p.level, 44100);
    std::size_t start = from;
    for (std::size_t c = 0; c < 2; ++c) {
      if (!audimark::sounds_in(p.ear, c == 0 ? Ear::Left : Ear::Right)) continue;
      const BurstMatch m = match_burst(channel_of(frames, static_cast<std::size_t>(l.channels), c), burst, from);
      start = m.start;
      if (m.problem.empty()) continue;
      if (m.cut_short) {
        std::printf("[ refused  ] %s: the recording ended inside a burst\n", l.name);
        return false;
      }
      damaged = true;
      const Damage d{recorder.arrival_of(m.start + m.matching), 1e3 * static_cast<double>(m.damaged) / 44100.0,
                     std::max(1, m.differences)};
      std::printf("[ damage   ] %s, %s: %s\n", l.name, c == 0 ? "front-left" : "front-right", m.problem.c_str());
      std::string verdict;
      if (!excuses.take(watch.stalls(), d, path, m.placed, verdict)) {
        std::printf("[ refused  ] %s\n", verdict.c_str());
        return false;
      }
    }
    from = start + burst.size();
  }
  return damaged;
}

void expect_each_ear_in_its_front_channel(SoundServer& server, const Layout& l, PathTiming path) {
  SCOPED_TRACE(l.name);
  for (int run = 0; run < 2; ++run) {
    const StallWatch watch;
    const DefaultSink sink(server, std::string("audimark_e2e_surround") + std::to_string(l.channels), 44100,
                           "float32le", l.channels, l.map);
    Recorder recorder(server, 44100, sink.name, l.channels, l.map);
    App app(launch_on(server));
    focus(app);
    const std::vector<Box> grabs = wait_for_level_grabs(app, K500 + 1);
    ASSERT_GT(grabs.size(), K500);
    EXPECT_TRUE(stream_becomes(server, app, spec(l.stream_channels, 44100)));
    const std::vector<EarBurst> played =
        play_each_ear(app, grabs[K500], {{"l", 39, Ear::Left}, {"r", 39, Ear::Right}, {"b", 39, Ear::Both}});
    app.request_close();
    EXPECT_EQ(app.wait_exit(), 0);
    const std::vector<float> frames = recorder.stop();
    if (run == 0 && damage_at_stalls(frames, played, recorder, watch, l, path)) continue;
    expect_in_their_ears(frames, played, 44100, 0.0f, static_cast<std::size_t>(l.channels), l.side);
    return;
  }
}

TEST(Outputs, OnSurroundOutputsEachEarIsItsFrontChannelAndNothingReachesTheOther) {
  const Side L = Ear::Left, R = Ear::Right, none;
  const Layout layouts[] = {
      {"5.1", 6, MAP_5_1, 6, {}},
      {"7.1", 8, "front-left,front-right,rear-left,rear-right,front-center,lfe,side-left,side-right", 8,
       {none, none, none, none, none, none, L, R}},
      {"4.0", 4, "front-left,front-right,rear-left,rear-right", 2, {none, none, L, R}},
  };
  for (const Layout& l : layouts) expect_each_ear_in_its_front_channel(Servers::get().pulse(), l, PULSE_PATH);
}

// The same through PipeWire's PulseAudio service, a test of its own so that
// it can run alone.
TEST(Outputs, OnPipeWireA51OutputPlaysEachEarInItsFrontChannelOnly) {
  expect_each_ear_in_its_front_channel(Servers::get().pipewire(), {"5.1 on PipeWire", 6, MAP_5_1, 6, {}},
                                       PIPEWIRE_PULSE_PATH);
}

}  // namespace
}  // namespace e2e
