// Where things are in a screenshot of Audimark's window, by the colours of
// ImGui's default dark style and of the monitor.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "burst.h"
#include <tuple>

#include "harness.h"
#include "stall_watch.h"
#include "twenty_bursts.h"
#include "tone/audio_state.h"

namespace e2e {

// The level sliders' grabs, left to right: filled boxes in the chosen
// ear's colour (Both grey, Left blue, Right red), no wider than a grab.
// The chart's marks in the same colours are lines and rings.
inline std::vector<Box> level_grabs(const Image& image) {
  for (const auto& [r, g, b] : {std::tuple{160, 160, 160}, std::tuple{66, 150, 250}, std::tuple{235, 70, 70}}) {
    std::vector<Box> grabs;
    for (const Box& box : solid_boxes(image, r, g, b, 2, {0, image.height * 3 / 4})) {
      const int w = box.x1 - box.x0 + 1, h = box.y1 - box.y0 + 1;
      // Narrower where the strip's edge clips one; not a text's upright
      // stroke, such as the monitor's "|".
      if (h >= 8 && w >= 3 && w * 10 <= h * 25) grabs.push_back(box);
    }
    if (!grabs.empty()) return grabs;
  }
  return {};
}

// Waits until at least `count` level sliders are on screen.
inline std::vector<Box> wait_for_level_grabs(App& app, std::size_t count) {
  std::vector<Box> grabs;
  eventually([&] { return (grabs = level_grabs(app.capture())).size() >= count; });
  return grabs;
}

// One wheel notch (4 up, 5 down) over a slider's grab; true once the window
// carries `title`.
inline bool wheel_over(App& app, const Box& grab, int button, const std::string& title) {
  app.move(grab.cx(), grab.cy());
  std::this_thread::sleep_for(200ms);
  app.click(button);
  return eventually([&] { return app.title() == title; });
}

// The X clipboard's text, as xclip reads it.
inline std::string clipboard() {
  return run({"xclip", "-o", "-selection", "clipboard"}, Servers::get().pulse().client_env());
}

// Puts `bytes` on the X clipboard, where xclip's background half serves
// them; returns once they can be read back.
inline void set_clipboard(const std::string& bytes) {
  const std::string dir = make_temp_dir("audimark-clip");
  std::ofstream(dir + "/clip", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  run({"xclip", "-selection", "clipboard", "-i", dir + "/clip"}, Servers::get().pulse().client_env());
  EXPECT_TRUE(eventually([&] { return clipboard() == bytes; })) << "xclip took the clipboard";
  std::filesystem::remove_all(dir);
}

// Columns on screen at the start-up size.
inline constexpr std::size_t K63 = 4;
inline constexpr std::size_t K250 = 10;
inline constexpr std::size_t K500 = 13;

// Whether the heading row shows the "No sound output: ..." notice, by its
// colour: nothing else in the window is drawn in it.
inline bool shows_no_output_notice(const Image& image) {
  return !find_colour(image, 255, 89, 64, 3, {0, 60}).empty();
}

// Waits for the window's columns, then rolls the wheel one notch up over the
// 500 Hz slider (40 to 39 dB). Returns the columns' grabs as first shown, or
// nothing if the burst did not start.
inline std::vector<Box> start_500_hz_at_39(App& app) {
  if (!app.window()) {
    ADD_FAILURE() << "no window; standard error: " << app.standard_error();
    return {};
  }
  std::vector<Box> grabs = wait_for_level_grabs(app, K500 + 1);
  if (grabs.size() <= K500 || !wheel_over(app, grabs[K500], 4, "Audimark - 500 Hz @ -39 dB")) {
    app.screenshot("e2e-failure.png");
    ADD_FAILURE() << grabs.size() << " level sliders on screen, title \"" << app.title() << "\"";
    return {};
  }
  return grabs;
}

// An audio path as the tests listen to it: its recorder, the stall watch
// running beside it, and its timing for the stall rule (see Excuses).
// `tolerance` as for match_burst; `title_suffix` what the title adds to a
// burst's name (the ear).
struct Listener {
  Listener(const char* path_name, PathTiming timing, const StallWatch& watch, Recorder& recorder,
           float tolerance = 0.0f, std::string title_suffix = {})
      : path_name(path_name), timing(timing), watch(watch), recorder(recorder), tolerance(tolerance),
        title_suffix(std::move(title_suffix)) {}
  const char* path_name;
  PathTiming timing;
  const StallWatch& watch;
  Recorder& recorder;
  float tolerance;
  std::string title_suffix;
};

// The 500 Hz burst at `level` in front-left (the recording's first
// channel), once the recording has caught up with its end. Each notch
// follows the last burst's end, so nothing plays before it.
inline BurstMatch heard(const Listener& l, int level) {
  BurstMatch m;
  const std::vector<float> burst = expected_burst(K500, level, l.recorder.rate_hz());
  eventually([&] {
    const std::vector<float> frames = l.recorder.read_from(0);
    m = match_burst(channel_of(frames, l.recorder.channels(), 0), burst, 0, l.tolerance);
    return m.placed && !m.cut_short;
  }, 3s);
  return m;
}

// Whether a stall of the machine explains the burst's damage, within the
// run's excuses; prints which either way. Call while the recorder records.
inline bool excused(const Listener& l, const BurstMatch& m, const char* where, Excuses& excuses) {
  const Damage damage{l.recorder.arrival_of(m.start + m.matching),
                      1e3 * static_cast<double>(m.damaged) / l.recorder.rate_hz(), m.differences};
  std::string verdict;
  const bool ok = excuses.take(l.watch.stalls(), damage, l.timing, m.placed, verdict);
  std::printf("[ figures  ] %s, %s: %s; %s\n", l.path_name, where, m.problem.c_str(), verdict.c_str());
  return ok;
}

// One notch up on the 500 Hz slider (`level` follows it); the burst then
// plays out.
inline void play_notch(const Listener& l, App& app, const Box& grab, int& level) {
  --level;
  EXPECT_TRUE(wheel_over(app, grab, 4, "Audimark - 500 Hz @ -" + std::to_string(level) + " dB" + l.title_suffix))
      << app.title();
  std::this_thread::sleep_for(3500ms);
}

// With AUDIMARK_E2E_KEEP_DAMAGED naming a folder, the recording of a burst
// that failed goes there (32-bit float, interleaved, at the recorder's rate
// and channels) for a closer look; the path is printed.
inline void keep_damaged(const std::vector<float>& frames, std::uint32_t rate_hz, std::size_t channels,
                         const std::string& where) {
  const char* folder = std::getenv("AUDIMARK_E2E_KEEP_DAMAGED");
  if (folder == nullptr || *folder == '\0') return;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::string path = std::string(folder) + "/" +
                           std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) + "-" +
                           std::to_string(rate_hz) + "Hz-" + std::to_string(channels) + "ch.f32";
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(frames.data()), static_cast<std::streamsize>(frames.size() * sizeof(float)));
  out.close();
  if (out)
    std::printf("[ kept     ] %s: the recording is at %s\n", where.c_str(), path.c_str());
  else
    std::printf("[ kept     ] %s: the recording could not be written to %s\n", where.c_str(), path.c_str());
}

// The recording so far, while it goes on.
inline void keep_damaged(const Recorder& recorder, const std::string& where) {
  keep_damaged(recorder.read_from(0), recorder.rate_hz(), recorder.channels(), where);
}

// The burst at `level`, just played on the 500 Hz slider, must arrive
// exact. Damage that a stall explains, while the run still has its excuse,
// is reported, and one more notch must then be exact (`level` follows it).
// Returns the exact burst, if one came.
inline std::optional<BurstMatch> expect_exact(const Listener& l, App& app, const Box& grab, int& level,
                                              const char* where, Excuses& excuses) {
  for (;;) {
    const BurstMatch m = heard(l, level);
    if (m.problem.empty()) return m;
    if (!excused(l, m, where, excuses)) {
      keep_damaged(l.recorder, where);
      ADD_FAILURE() << where << ": " << m.problem;
      return std::nullopt;
    }
    play_notch(l, app, grab, level);
  }
}

// One notch up on the 500 Hz slider, whose burst must then arrive exact as
// for expect_exact.
inline std::optional<BurstMatch> expect_exact_notch(const Listener& l, App& app, const Box& grab, int& level,
                                                    const char* where, Excuses& excuses) {
  play_notch(l, app, grab, level);
  return expect_exact(l, app, grab, level, where, excuses);
}

// The monitor's plot: the widest box of its background colour.
inline std::optional<Box> monitor_plot(const Image& image) {
  const auto boxes = find_colour(image, 20, 20, 26, 0);
  if (boxes.empty()) return std::nullopt;
  return *std::max_element(boxes.begin(), boxes.end(),
                           [](const Box& a, const Box& b) { return a.x1 - a.x0 < b.x1 - b.x0; });
}

// The chart's plot: the boxes of its own background between the vertical
// grid lines, as one, without the border and the top and bottom lines.
inline std::optional<Box> chart_plot(const Image& image) {
  const std::vector<Box> boxes = find_colour(image, 24, 24, 30, 0);
  if (boxes.empty()) return std::nullopt;
  int tallest = 0;
  for (const Box& b : boxes) tallest = std::max(tallest, b.y1 - b.y0);
  std::optional<Box> plot;
  for (const Box& b : boxes) {
    if ((b.y1 - b.y0) * 2 < tallest) continue;  // a stray pixel of the colour elsewhere
    if (!plot) plot = b;
    plot = Box{std::min(plot->x0, b.x0), std::min(plot->y0, b.y0), std::max(plot->x1, b.x1), std::max(plot->y1, b.y1)};
  }
  return plot;
}

// Pixels per dB of the chart: its 120 dB span from the top line to the
// bottom one, which lie just outside the plot's background.
inline double chart_px_per_db(const Image& image) {
  const std::optional<Box> plot = chart_plot(image);
  return plot ? (plot->y1 - plot->y0 + 2) / 120.0 : 0.0;
}

// The "Time" slider's grab, below the level sliders.
inline std::optional<Box> time_grab(const Image& image) {
  const auto boxes = find_colour(image, 61, 133, 224, 2, {image.height / 2, image.height});
  if (boxes.empty()) return std::nullopt;
  return boxes.back();
}

struct TitleLevel {
  std::size_t index;  // into TEST_FREQUENCIES_HZ
  int level_db;
};

// "Audimark - {} Hz @ -{} dB" read back; nothing for any other title.
inline std::optional<TitleLevel> parse_title(const std::string& title) {
  int hz = 0, db = 0;
  char tail = 0;
  if (std::sscanf(title.c_str(), "Audimark - %d Hz @ -%d dB%c", &hz, &db, &tail) != 2) return std::nullopt;
  const auto& table = audimark::TEST_FREQUENCIES_HZ;
  const auto at = std::find(table.begin(), table.end(), hz);
  if (at == table.end()) return std::nullopt;
  return TitleLevel{static_cast<std::size_t>(at - table.begin()), db};
}

// Whether "Louder range: up to full scale" shows in red above the strip.
inline bool shows_louder_range(App& app, const std::vector<Box>& grabs) {
  return !find_colour(app.capture(), 255, 89, 64, 3, {0, grabs[0].y0 - 60}).empty();
}

// Ctrl+U: the louder range, for tests that play near full scale, with Enter
// for the question it asks the first time in a run. Its notice may move the
// sliders down a line: returns the grabs where they are then.
inline std::vector<Box> louder_range(App& app, const std::vector<Box>& grabs) {
  app.move(5, 5);
  app.xdotool({"windowfocus", "--sync", std::to_string(*app.window())});
  app.xdotool({"key", "ctrl+u"});
  if (!eventually([&] { return shows_louder_range(app, grabs); }, 1s)) app.xdotool({"key", "Return"});
  EXPECT_TRUE(eventually([&] { return shows_louder_range(app, grabs); })) << "the louder range's notice";
  std::vector<Box> now;
  eventually([&] { return (now = level_grabs(app.capture())).size() >= grabs.size(); });
  return now;
}


// Taps each key (press and release at once) and waits for the title that
// the last one should bring, if any.
inline bool tap(App& app, const std::vector<std::string>& keys, const std::string& title = {}) {
  std::vector<std::string> args{"key"};
  args.insert(args.end(), keys.begin(), keys.end());
  app.xdotool(args);
  if (title.empty()) {
    std::this_thread::sleep_for(150ms);
    return true;
  }
  return eventually([&] { return app.title() == title; }, 3s);
}

// Ctrl+C (or `copy`), and the table the window put on the X clipboard.
// The clipboard is emptied first: until the window has handled the key,
// which a busy machine may delay, it holds whatever was there before.
inline std::string copy_table(App& app, const std::function<void()>& copy = {}) {
  set_clipboard("");
  if (copy) copy();
  else tap(app, {"ctrl+c"});
  std::string table;
  EXPECT_TRUE(eventually([&] { return (table = clipboard()).rfind("Audimark ", 0) == 0; }))
      << "a table on the clipboard after Ctrl+C: " << table;
  return table;
}

// Gives the window the keyboard focus once its sliders show, the pointer
// over none of them.
inline void focus(App& app) {
  ASSERT_TRUE(app.window());
  wait_for_level_grabs(app, 15);
  app.move(5, 5);
  app.xdotool({"windowfocus", "--sync", std::to_string(*app.window())});
}

// Waits for the window's columns, turns the louder range on, then clicks the
// 63 Hz slider's bottom end: a full-scale burst. Returns the grabs, or
// nothing if it did not start.
inline std::vector<Box> start_63_hz_at_full_scale(App& app) {
  if (!app.window()) {
    ADD_FAILURE() << "no window; standard error: " << app.standard_error();
    return {};
  }
  std::vector<Box> grabs = wait_for_level_grabs(app, K63 + 1);
  if (grabs.size() <= K63) {
    ADD_FAILURE() << grabs.size() << " level sliders on screen";
    return {};
  }
  grabs = louder_range(app, grabs);
  app.move(grabs[K63].cx(), y_for_level(grabs[K63], 0));
  app.click(1);
  if (!eventually([&] { return app.title() == "Audimark - 63 Hz @ -0 dB"; })) {
    ADD_FAILURE() << "title \"" << app.title() << "\"";
    return {};
  }
  return grabs;
}

// For each (key, level, ear): types the ear's key, rolls the wheel one notch
// up over the 500 Hz slider, expects the title of that burst, and lets it
// play out. Returns the bursts in the order played.
struct EarStep {
  const char* key;
  int level;
  audimark::Ear ear;
};
inline std::vector<EarBurst> play_each_ear(App& app, const Box& k500, const std::vector<EarStep>& steps) {
  std::vector<EarBurst> played;
  for (const EarStep& s : steps) {
    tap(app, {s.key});
    EXPECT_TRUE(wheel_over(app, k500, 4,
                           "Audimark - 500 Hz @ -" + std::to_string(s.level) + " dB" + audimark::ear_suffix(s.ear)))
        << app.title();
    played.push_back({K500, s.level, s.ear});
    std::this_thread::sleep_for(3500ms);
  }
  return played;
}

}  // namespace e2e
