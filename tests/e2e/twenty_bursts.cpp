#include "twenty_bursts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "burst.h"
#include "stall_watch.h"
#include "window_parts.h"

namespace e2e {

using Clock = std::chrono::steady_clock;

void show_the_whole_ring(App& app) {
  const Image image = app.capture();
  const auto plot = monitor_plot(image);
  const auto grab = time_grab(image);
  if (!plot || !grab) return;
  app.move(grab->cx(), plot->y0 + 1);
  app.xdotool({"mousedown", "1"});
  app.xdotool({"mouseup", "1"});
}

void show_the_shortest_window(App& app) {
  const Image image = app.capture();
  const auto plot = monitor_plot(image);
  const auto grab = time_grab(image);
  if (!plot || !grab) return;
  app.move(grab->cx(), plot->y1 - 1);
  app.xdotool({"mousedown", "1"});
  app.xdotool({"mouseup", "1"});
}

// ImGui's usable track is 186 points, 0 dB 62 points below the 40 dB grab;
// 0 dB is clicked past the track's end, on the slider's bottom edge.
int y_for_level(const Box& grab, int db) {
  return db == 0 ? grab.cy() + 66 : grab.cy() + 62 - static_cast<int>(std::lround(db * 186.0 / 120.0));
}

std::string BurstRun::summary() const {
  std::vector<double> sorted = latencies_ms;
  std::sort(sorted.begin(), sorted.end());
  auto at = [&](double q) { return sorted.empty() ? -1.0 : sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * sorted.size()))]; };
  char line[400];
  std::snprintf(line, sizeof line,
                "%d bursts, %zu damaged, %d of them at a stall of the machine; machine stalls over %.0f ms: %d, "
                "longest %.0f ms; input to first sample at the server: median %.1f ms, p95 %.1f ms, max %.1f ms",
                bursts, damaged.size(), at_stall, StallWatch::NOTED_MS, stalls, longest_stall_ms, at(0.5),
                at(0.95), sorted.empty() ? -1.0 : sorted.back());
  return line;
}

BurstRun play_twenty_bursts(App& app, Recorder& recorder, PathTiming path, float tolerance, int excuses_allowed,
                            bool whole_ring) {
  BurstRun run;
  const StallWatch watch;
  if (!app.window()) {
    run.failure = "no window";
    return run;
  }
  std::vector<Box> grabs = wait_for_level_grabs(app, 15);
  if (grabs.size() < 15) {
    run.failure = std::to_string(grabs.size()) + " level sliders on screen";
    return run;
  }
  grabs = louder_range(app, grabs);  // five of the bursts are at full scale
  if (whole_ring)
    show_the_whole_ring(app);
  else
    show_the_shortest_window(app);

  struct Played {
    std::size_t index;
    int level;
    Clock::time_point heard;  // when its first non-zero sample reached the recorder
    bool start_heard;         // false: guessed from the usual latency
  };
  std::vector<Played> played;
  // A column comes back every 15 bursts, each time at a new level; five at full scale.
  const int levels[] = {0, 12, 3, 27, 0, 45, 60, 0, 80, 9, 0, 33, 70, 0, 100, 18, 0, 52, 6, 2};
  std::string last_title = app.title();
  for (int i = 0; i < 20; ++i) {
    const std::size_t column = (static_cast<std::size_t>(i) * 7 + 3) % 15;  // a new column each time
    const std::size_t heard_so_far = recorder.read_from(0).size();
    app.move(grabs[column].cx(), y_for_level(grabs[column], levels[i]));
    std::this_thread::sleep_for(100ms);
    const auto pressed = Clock::now();
    app.xdotool({"mousedown", "1"});
    // Until the first non-zero sample arrives from the server (an upper
    // bound: it includes the recorder's own 20 ms of latency).
    double latency_ms = -1;
    while (Clock::now() - pressed < 2s && latency_ms < 0) {
      const auto fresh = recorder.read_from(heard_so_far);
      if (std::any_of(fresh.begin(), fresh.end(), [](float s) { return s != 0.0f; }))
        latency_ms = std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
      else
        std::this_thread::sleep_for(2ms);
    }
    app.xdotool({"mouseup", "1"});
    if (!eventually([&] { return app.title() != last_title; })) {
      run.failure = "click " + std::to_string(i) + " on column " + std::to_string(column) + " changed no title";
      break;
    }
    last_title = app.title();
    const auto heard = parse_title(last_title);
    if (!heard || heard->index != column) {
      run.failure = "unexpected title " + last_title;
      break;
    }
    const auto latency = std::chrono::duration<double, std::milli>(latency_ms >= 0 ? latency_ms : path.latency_ms);
    played.push_back({heard->index, heard->level_db, pressed + std::chrono::duration_cast<Clock::duration>(latency),
                      latency_ms >= 0});
    if (latency_ms >= 0) run.latencies_ms.push_back(latency_ms);
    std::this_thread::sleep_until(pressed + 3500ms);  // the whole burst after the path's latency, then a little silence
  }
  app.request_close();
  app.wait_exit();

  const std::vector<float> recording = recorder.stop();
  const std::uint32_t rate = recorder.rate_hz();
  const std::vector<StallWatch::Stall> stalls = watch.stalls();
  Excuses excuses(excuses_allowed);
  std::size_t from = 0;
  for (const Played& p : played) {
    const BurstMatch m = match_burst(recording, expected_burst(p.index, p.level, rate), from, tolerance);
    if (m.placed) from = m.end;
    if (m.problem.empty()) continue;
    const std::string line =
        std::to_string(audimark::TEST_FREQUENCIES_HZ[p.index]) + " Hz at -" + std::to_string(p.level) + " dB: " + m.problem;
    // `heard` is when the recorder had the burst's first sample that
    // arrived (`m.heard_from`); the first bad one lies that many samples
    // from it, before it where the burst's start was lost.
    const double bad_from = static_cast<double>(m.start + m.matching) - static_cast<double>(m.heard_from);
    const auto first_bad =
        p.heard + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bad_from / rate));
    const Damage damage{first_bad, 1e3 * static_cast<double>(m.damaged) / rate, m.differences};
    run.damages.push_back(damage);
    if (p.start_heard && m.placed && damage.stretches == 1 && explaining_stall(stalls, damage, path)) ++run.at_stall;
    std::string verdict;
    if (!excuses.take(stalls, damage, path, p.start_heard && m.placed, verdict))
      run.unexplained.push_back(line + "; " + verdict);
    run.damaged.push_back(line + "; " + verdict);
  }
  run.bursts = static_cast<int>(played.size());
  for (const StallWatch::Stall& s : stalls) {
    ++run.stalls;
    run.longest_stall_ms = std::max(run.longest_stall_ms, s.ms);
  }
  return run;
}

}  // namespace e2e
