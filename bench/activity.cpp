// What the running program costs while nothing happens and while a burst
// plays, under Xvfb with software OpenGL and PulseAudio: CPU of the whole
// process (every thread, from /proc), frames presented (X Damage on the
// window), and the time from the mouse button to the first sample at the
// sound server with the monitor drawing the whole ring.
//
// Usage: audimark_activity
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "harness.h"
#include "twenty_bursts.h"
#include "window_parts.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// User and system time of every thread of the process, in seconds.
double cpu_seconds(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; fields >> field && i <= 15; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Span {
  double cpu_percent;
  double fps;
};

Span measure(e2e::App& app, std::chrono::milliseconds span) {
  const double before = cpu_seconds(app.process().pid());
  const auto t0 = Clock::now();
  const int n = app.frames_presented(span);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  return {100.0 * (cpu_seconds(app.process().pid()) - before) / seconds, n / seconds};
}

void report(const char* what, Span s, const char* goal) {
  std::printf("  %-44s CPU %6.1f %% of one core, %5.1f frames/s   %s\n", what, s.cpu_percent, s.fps, goal);
}

}  // namespace

int main() {
  e2e::Recorder recorder;
  e2e::App app;
  if (!app.window()) {
    std::printf("activity: no window\n");
    return 1;
  }
  std::vector<e2e::Box> grabs = e2e::wait_for_level_grabs(app, 15);
  std::printf("whole process under Xvfb + llvmpipe + PulseAudio:\n");

  std::this_thread::sleep_for(2s);
  report("idle after start, 10 s", measure(app, 10s), "goal: at most 1 %");

  // A burst at the 0.5 s window
  e2e::wheel_over(app, grabs[e2e::K500], 4, "Audimark - 500 Hz @ -39 dB");
  std::this_thread::sleep_for(600ms);
  report("playing, 0.5 s window, 2 s", measure(app, 2s), "goal: a frame every 33 ms, 30.3/s");
  std::this_thread::sleep_for(1500ms);  // the burst ends...
  std::this_thread::sleep_for(2000ms);  // ...and leaves the ring
  report("idle once the burst left the ring, 10 s", measure(app, 10s), "goal: at most 1 %");

  // The whole ring
  e2e::show_the_whole_ring(app);
  e2e::wheel_over(app, grabs[e2e::K500], 4, "Audimark - 500 Hz @ -38 dB");
  std::this_thread::sleep_for(600ms);
  report("playing, 2.0 s window (whole ring), 2 s", measure(app, 2s), "goal: a frame every 33 ms, 30.3/s");
  std::this_thread::sleep_for(4000ms);

  const e2e::BurstRun run = e2e::play_twenty_bursts(app, recorder, e2e::PULSE_PATH);
  if (!run.failure.empty()) std::printf("  twenty bursts: %s\n", run.failure.c_str());
  std::printf("  whole ring drawn: %s (goal: p95 at most 250 ms, 0 damaged)\n", run.summary().c_str());
  for (const std::string& burst : run.damaged) std::printf("    damaged: %s\n", burst.c_str());
  return 0;
}
