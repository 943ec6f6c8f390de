// End-to-end harness: a private X server (Xvfb) and sound server
// (PulseAudio with a null sink), the real program launched in a fresh
// working directory and HOME, input through xdotool, the sink's monitor
// recorded with parec, screenshots with ImageMagick, and a normal close
// through a WM_DELETE_WINDOW client message.
#pragma once

#include <chrono>
#include <memory>
#include <thread>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

// A child process with its own environment, working directory and output files.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          const std::string& cwd = {}, const std::string& stdout_path = "/dev/null",
          const std::string& stderr_path = "/dev/null");
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  int pid() const { return pid_; }
  bool running();
  void signal(int sig);
  // Exit status, or nullopt if it has not ended within the time (or died by a signal: -signal).
  std::optional<int> wait(std::chrono::milliseconds timeout);

 private:
  int pid_ = -1;
  std::optional<int> status_;
};

// Runs a command to completion; returns its standard output.
std::string run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                int* status = nullptr);

std::string make_temp_dir(const std::string& prefix);
std::string read_file(const std::string& path);
// Every regular file under `dir`, relative to it.
std::vector<std::string> list_files(const std::string& dir);

// The X and sound servers, started once per test process, stopped at exit.
class Servers {
 public:
  static Servers& get();
  ~Servers();

  std::string display;       // ":N"
  std::string runtime_dir;   // XDG_RUNTIME_DIR, private 0700
  std::string sink = "audimark_e2e";
  // Environment for any client of these servers (no HOME; see App).
  std::map<std::string, std::string> client_env() const;
  std::string pactl(const std::vector<std::string>& args) const;
  // The sound server dying under a running program, and coming back.
  void kill_pulse();
  void start_pulse();

 private:
  Servers();
  std::string pulse_home_;
  std::unique_ptr<Process> xvfb_, pulse_, keeper_;
};

// Records the null sink's monitor as mono float32 at 44 100 Hz.
class Recorder {
 public:
  Recorder();
  std::vector<float> stop();  // everything recorded so far
  // What has arrived so far from sample `first` on, while recording goes on.
  std::vector<float> read_from(std::size_t first) const;

 private:
  std::string path_;
  std::unique_ptr<Process> parec_;
  std::chrono::steady_clock::time_point started_;
};

// An RGB picture of a window, as the X server shows it.
struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// Boxes of pixels of one colour (within `tolerance` per channel), one per
// run of adjacent columns holding that colour, left to right.
struct Box {
  int x0, y0, x1, y1;  // inclusive
  int cx() const { return (x0 + x1) / 2; }
  int cy() const { return (y0 + y1) / 2; }
};
// `rows` limits the search to image rows [first, last).
std::vector<Box> find_colour(const Image& image, int r, int g, int b, int tolerance = 2,
                             std::pair<int, int> rows = {0, 1 << 30});

// One run of the program.
class App {
 public:
  explicit App(std::map<std::string, std::string> extra_env = {}, bool with_display = true);
  ~App();

  std::string home, cwd;
  Process& process() { return *process_; }

  // The program's top-level window, waiting for it to appear.
  std::optional<unsigned long> window(std::chrono::milliseconds timeout = 10s);
  std::string title();
  std::pair<int, int> size();
  // Pointer to (x, y) in window coordinates, then a button (4 wheel up, 5 down).
  void move(int x, int y);
  void click(int button);
  // Any other xdotool command, as its words (e.g. {"key", "Up"}).
  void xdotool(const std::vector<std::string>& args);
  void screenshot(const std::string& png_path);
  Image capture();
  // WM_DELETE_WINDOW, as a window manager's close button sends it.
  void request_close();
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = 10s) { return process_->wait(timeout); }
  std::string standard_error() const { return read_file(stderr_path_); }

 private:
  std::map<std::string, std::string> env_;
  std::string stderr_path_;
  std::unique_ptr<Process> process_;
  std::optional<unsigned long> window_;
};

// WM_DELETE_WINDOW to a window, as a window manager's close button sends it.
void send_close_request(const std::string& display, unsigned long window);

// Busy-waits (politely) until the predicate holds or the time runs out.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds timeout = 5s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return pred();
}

}  // namespace e2e
