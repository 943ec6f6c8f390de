// Start-up time and memory of the real program under Xvfb with PulseAudio.
//
// Start-up is the time from launch to the first presented frame: the probe
// watches the window with the X Damage extension and takes the first update
// that carries more than a plain background. Peak memory comes from
// /usr/bin/time -v, for the program and for gl_baseline, which opens the
// same OpenGL window and nothing else: the difference is the program's own
// share, everything but the OpenGL driver and SDL's window.
//
// Usage: audimark_startup [runs]   (default 5)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "harness.h"

using Clock = std::chrono::steady_clock;

namespace {

long max_rss_kb(const std::string& time_output) {
  const std::string key = "Maximum resident set size (kbytes): ";
  const auto at = time_output.find(key);
  return at == std::string::npos ? -1 : std::stol(time_output.substr(at + key.size()));
}

bool looks_drawn(Display* dpy, Window w) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(dpy, w, &attributes)) return false;
  XImage* image = XGetImage(dpy, w, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  std::set<unsigned long> colours;
  for (int y = 0; y < attributes.height; y += 7)
    for (int x = 0; x < attributes.width; x += 7) colours.insert(XGetPixel(image, x, y));
  XDestroyImage(image);
  return colours.size() >= 4;  // text, sliders, panels: a frame, not a cleared window
}

struct Run {
  double first_frame_ms = -1;
  long max_rss_kb = -1;
};

// Launches `program` under /usr/bin/time -v, times its first drawn frame,
// then closes the window normally (the baseline ends by itself).
Run measure(const std::string& program, bool close) {
  e2e::Servers& servers = e2e::Servers::get();
  Display* dpy = XOpenDisplay(servers.display.c_str());
  int damage_event = 0, damage_error = 0;
  XDamageQueryExtension(dpy, &damage_event, &damage_error);
  XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
  XSync(dpy, False);

  const std::string dir = e2e::make_temp_dir("audimark-startup");
  auto env = servers.pulse().client_env();
  env["HOME"] = dir;
  Run run;
  const auto t0 = Clock::now();
  e2e::Process process({"/usr/bin/time", "-v", "-o", dir + "/time.txt", program}, env, dir);
  Window window = 0;
  while (run.first_frame_ms < 0 && Clock::now() - t0 < std::chrono::seconds(20)) {
    if (!XPending(dpy)) {
      pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
      poll(&fd, 1, 5);
      continue;
    }
    XEvent event;
    XNextEvent(dpy, &event);
    if (event.type == MapNotify && window == 0) {
      window = event.xmap.window;
      XDamageCreate(dpy, window, XDamageReportNonEmpty);
    } else if (event.type == damage_event + XDamageNotify) {
      const auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
      XDamageSubtract(dpy, damage->damage, None, None);
      if (looks_drawn(dpy, window))
        run.first_frame_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
  }
  if (close) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // frames keep coming
    e2e::send_close_request(servers.display, window);
  }
  process.wait(std::chrono::seconds(20));
  run.max_rss_kb = max_rss_kb(e2e::read_file(dir + "/time.txt"));
  XCloseDisplay(dpy);
  std::filesystem::remove_all(dir);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  struct Series {
    std::vector<double> ms;
    long rss = 0;
    double median() {
      std::sort(ms.begin(), ms.end());
      return ms.empty() ? -1 : ms[ms.size() / 2];
    }
  } program, baseline;
  for (int i = 0; i < runs; ++i) {  // interleaved, so both see the same machine
    for (auto [series, binary, close] : {std::tuple{&program, AUDIMARK_BINARY, true},
                                         std::tuple{&baseline, GL_BASELINE_BINARY, false}}) {
      const Run r = measure(binary, close);
      if (r.first_frame_ms > 0) series->ms.push_back(r.first_frame_ms);
      series->rss = std::max(series->rss, r.max_rss_kb);
    }
  }
  const double p = program.median(), b = baseline.median();
  if (p < 0 || b < 0) {
    std::printf("start-up: no frame seen\n");
    return 1;
  }
  std::printf("start-up to first presented frame, median of %d: program %.1f ms (min %.1f, max %.1f),"
              " OpenGL window alone %.1f ms\n",
              runs, p, program.ms.front(), program.ms.back(), b);
  std::printf("  budget 300 ms: whole %.3f, program's own share %.1f ms %.3f\n", p / 300.0, p - b, (p - b) / 300.0);
  const double own_mb = (program.rss - baseline.rss) / 1024.0;
  std::printf("peak RSS: program %.1f MB, OpenGL window alone %.1f MB, program's own share %.1f MB"
              " (budget 16 MB, ratio %.3f)\n",
              program.rss / 1024.0, baseline.rss / 1024.0, own_mb, own_mb / 16.0);
  return 0;
}
