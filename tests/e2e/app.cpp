// One run of the program: its window, input, screenshots and close.
#include "harness.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros such as None and Bool.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {

namespace fs = std::filesystem;

// Both arguments are folded into a Launch and handed to the constructor below, which does all the
// setup. The Launch fields not named here keep their defaults.
App::App(std::map<std::string, std::string> extra_env, bool with_display)
    : App(Launch{.env = std::move(extra_env), .display = with_display}) {}

// The environment is built in layers, and later ones win: the sound server's client variables,
// then a fresh HOME, then the removal of DISPLAY, then the caller's own entries. The arguments,
// environment and log paths stay in members because window() may have to launch the same program
// again.
App::App(const Launch& launch) {
  const SoundServer& sound = launch.sound ? *launch.sound : Servers::get().pulse();
  home = make_temp_dir("audimark-e2e-home");
  cwd = make_temp_dir("audimark-e2e-cwd");
  const std::string logs = make_temp_dir("audimark-e2e-logs");
  stderr_path_ = logs + "/stderr";
  env_ = sound.client_env();
  env_["HOME"] = home;
  if (!launch.display) env_.erase("DISPLAY");
  // Applied last, so a test can override anything set above, HOME included, or give DISPLAY back.
  for (auto& [k, v] : launch.env) env_[k] = v;
  window_by_title_ = launch.window_by_title;
  argv_ = launch.argv;
  stdout_path_ = logs + "/stdout";
  process_ = std::make_unique<Process>(argv_, env_, cwd, stdout_path_, stderr_path_);
}

// The process object goes before the directories the program was started with. Both logs share one
// directory, so removing the parent of the stderr path takes stdout's with it.
App::~App() {
  process_.reset();
  fs::remove_all(home);
  fs::remove_all(cwd);
  fs::remove_all(fs::path(stderr_path_).parent_path());
}

// Finds the window once and caches its id. The result is empty when the program exits or the time
// runs out first. A relaunch starts the wait afresh, so a call can last about twice `timeout`.
std::optional<unsigned long> App::window(std::chrono::milliseconds timeout) {
  if (window_) return window_;
  eventually(
      [&] {
        if (!process_->running()) return true;  // no window will come
        const std::string out =
            window_by_title_ ? run({"xdotool", "search", "--onlyvisible", "--name", "^Audimark"}, env_)
                             : run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(process_->pid())}, env_);
        if (out.empty()) return false;
        // stoul stops at the first character that is no digit, so when xdotool lists several
        // windows, one per line, the first is taken.
        window_ = std::stoul(out);
        return true;
      },
      timeout);
  // Now and then, right after another program's window closed, this Xvfb
  // turns a new client away and SDL finds no video device. That is the test
  // machine's X server, not the program (whose start without a display is
  // tested on its own): launch it once more and say so.
  if (!window_ && !relaunched_ && env_.count("DISPLAY") &&
      standard_error().find("No available video device") != std::string::npos) {
    // Set before the recursive call, which limits each App to a single relaunch: a second refusal
    // falls through and returns empty.
    relaunched_ = true;
    std::printf("[ note     ] the X server turned the program away (\"%s\"); launched again. Xvfb said:\n%s\n",
                standard_error().substr(0, standard_error().find('\n')).c_str(),
                read_file(Servers::get().xvfb_log).c_str());
    process_ = std::make_unique<Process>(argv_, env_, cwd, stdout_path_, stderr_path_);
    return window(timeout);
  }
  return window_;
}

// Read over the X connection rather than by a helper process: the title is
// polled while bursts play, and every process started on this machine's
// kernel (not preemptible) can hold off even a real-time audio thread for
// milliseconds.
std::string App::title() {
  const auto id = window();
  if (!id) return "";
  Display* dpy = XOpenDisplay(display().c_str());
  if (dpy == nullptr) return "";
  std::string name;
  const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  // The UTF-8 title is tried first. The older WM_NAME is the fallback and may be stored in another
  // text type, hence AnyPropertyType for it.
  for (const Atom property : {XInternAtom(dpy, "_NET_WM_NAME", False), XA_WM_NAME}) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length of 1024 counts 32-bit units, so at most 4096 bytes of title are read.
    const bool read = XGetWindowProperty(dpy, *id, property, 0, 1024, False, property == XA_WM_NAME ? AnyPropertyType : utf8,
                                         &type, &format, &count, &after, &data) == Success;
    if (read && data != nullptr && format == 8 && count > 0) name.assign(reinterpret_cast<char*>(data), count);
    if (data != nullptr) XFree(data);
    if (!name.empty()) break;
  }
  XCloseDisplay(dpy);
  return name;
}

// The --shell form prints lines such as WIDTH=800, from which the part after the prefix gives 800.
// A dimension that is not reported stays -1.
std::pair<int, int> App::size() {
  const std::string out = run({"xdotool", "getwindowgeometry", "--shell", std::to_string(window().value_or(0))}, env_);
  int w = -1, h = -1;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("WIDTH=", 0) == 0) w = std::stoi(line.substr(6));
    if (line.rfind("HEIGHT=", 0) == 0) h = std::stoi(line.substr(7));
  }
  return {w, h};
}

// The coordinates count from the window's top left corner, not the screen's.
void App::move(int x, int y) {
  run({"xdotool", "mousemove", "--window", std::to_string(window().value_or(0)), std::to_string(x), std::to_string(y)},
      env_);
}

// Clicks wherever the pointer stands, so move() has to come first.
void App::click(int button) { run({"xdotool", "click", std::to_string(button)}, env_); }

bool App::xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  int status = -1;
  run(argv, env_, &status);
  return status == 0;
}

// Counts damage reports on the window during `span`; -1 means the display could not be opened.
// Drawing that lands before the previous report is cleared merges into it, so the count can fall
// below the number of draws.
int App::frames_presented(std::chrono::milliseconds span) {
  Display* dpy = XOpenDisplay(display().c_str());
  if (dpy == nullptr) return -1;
  int event_base = 0, error_base = 0;
  XDamageQueryExtension(dpy, &event_base, &error_base);
  const Damage damage = XDamageCreate(dpy, window().value_or(0), XDamageReportNonEmpty);
  // A new damage object reports the whole window once: that is no frame.
  XDamageSubtract(dpy, damage, None, None);
  // Waits until the server has handled the requests above, so that the initial report is already
  // queued and the loop below can discard it.
  XSync(dpy, False);
  while (XPending(dpy)) {
    XEvent event;
    XNextEvent(dpy, &event);
  }
  int frames = 0;
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    while (XPending(dpy)) {
      XEvent event;
      XNextEvent(dpy, &event);
      if (event.type != event_base + XDamageNotify) continue;
      // With XDamageReportNonEmpty the server reports only when the damage goes from empty to
      // non-empty. Without clearing it here, no later frame would be reported.
      XDamageSubtract(dpy, damage, None, None);
      ++frames;
    }
    // Sleeps until the server sends something, but 2 ms at most, so the end time is still checked
    // on an idle window.
    pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
    poll(&fd, 1, 2);
  }
  XDamageDestroy(dpy, damage);
  XCloseDisplay(dpy);
  return frames;
}

void App::screenshot(const std::string& file_name) {
  // The picture lands beside the test executable, whatever the working directory.
  const auto path = fs::read_symlink("/proc/self/exe").parent_path() / file_name;
  run({"import", "-window", "root", path.string()}, env_);
}

Image App::capture() {
  const std::string path = make_temp_dir("audimark-e2e-shot") + "/window.ppm";
  run({"import", "-window", std::to_string(window().value_or(0)), "-depth", "8", "ppm:" + path}, env_);
  Image image;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> image.width >> image.height >> maxval;
  // Skips the single whitespace byte between the header and the pixels; left in, it would shift
  // every colour by one byte.
  in.get();
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
  // A wrong format or a short read gives an empty image rather than a partly filled one.
  if (magic != "P6" || !in) image = Image{};
  fs::remove_all(fs::path(path).parent_path());
  return image;
}

// Projects the matches onto the x axis: each run of neighbouring columns with a match becomes one
// box. Matches in columns 3 to 5 and 8 give two boxes, x 3..5 and 8..8. Shapes one above the other
// in the same columns merge into one. `rows` excludes its second value.
std::vector<Box> find_colour(const Image& image, int r, int g, int b, int tolerance, std::pair<int, int> rows) {
  std::vector<Box> boxes;
  std::optional<Box> open;
  for (int x = 0; x < image.width; ++x) {
    int y0 = -1, y1 = -1;
    for (int y = std::max(rows.first, 0); y < std::min(rows.second, image.height); ++y) {
      const unsigned char* p = image.at(x, y);
      if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance) {
        if (y0 < 0) y0 = y;
        y1 = y;
      }
    }
    if (y0 >= 0) {
      if (open) {
        open->x1 = x;
        open->y0 = std::min(open->y0, y0);
        open->y1 = std::max(open->y1, y1);
      } else {
        open = Box{x, y0, x, y1};
      }
    } else if (open) {
      boxes.push_back(*open);
      open.reset();
    }
  }
  // A run that reaches the right edge has no empty column after it to close it.
  if (open) boxes.push_back(*open);
  return boxes;
}

// Flood-fills each matching blob and keeps those that are full rectangles, ordered left to right.
// Pixels touching only at a corner belong to different blobs.
std::vector<Box> solid_boxes(const Image& image, int r, int g, int b, int tolerance, std::pair<int, int> rows) {
  const int y_first = std::max(rows.first, 0), y_end = std::min(rows.second, image.height);
  auto matches = [&](int x, int y) {
    const unsigned char* p = image.at(x, y);
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
  };
  std::vector<char> seen(static_cast<std::size_t>(image.width) * image.height, 0);
  std::vector<Box> boxes;
  std::vector<std::pair<int, int>> stack;
  for (int y = y_first; y < y_end; ++y)
    for (int x = 0; x < image.width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * image.width + x;
      if (seen[at] || !matches(x, y)) continue;
      // One blob of touching pixels: solid when it fills its box.
      Box box{x, y, x, y};
      long area = 0;
      seen[at] = 1;
      stack.assign(1, {x, y});
      while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        ++area;
        box = Box{std::min(box.x0, px), std::min(box.y0, py), std::max(box.x1, px), std::max(box.y1, py)};
        for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
          const int nx = px + dx, ny = py + dy;
          // The fill stays inside `rows`, so a shape that crosses the limits is judged by the part
          // within them.
          if (nx < 0 || nx >= image.width || ny < y_first || ny >= y_end) continue;
          const std::size_t n = static_cast<std::size_t>(ny) * image.width + nx;
          if (seen[n] || !matches(nx, ny)) continue;
          // Marked when pushed, not when popped; otherwise a pixel reached from two neighbours
          // would be counted twice in `area`.
          seen[n] = 1;
          stack.push_back({nx, ny});
        }
      }
      // A blob over x 10..13 and y 5..7 needs 4 * 3 = 12 pixels; with one corner missing it has 11
      // and is dropped.
      if (area == static_cast<long>(box.x1 - box.x0 + 1) * (box.y1 - box.y0 + 1)) boxes.push_back(box);
    }
  std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.x0 < b.x0; });
  return boxes;
}

void App::request_close() { send_close_request(display(), window().value_or(0)); }

// Sends the message a window manager sends for its close button, so the program goes through its
// own shutdown instead of being killed.
void send_close_request(const std::string& display, unsigned long window) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (dpy == nullptr) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(dpy, event.xclient.window, False, NoEventMask, &event);
  XFlush(dpy);
  XCloseDisplay(dpy);
}

}  // namespace e2e
