// End-to-end harness: a private X server (Xvfb) and sound server
// (PulseAudio with a null sink), the real program launched in a fresh
// working directory and HOME, input through xdotool, the sink's monitor
// recorded with parec, screenshots with ImageMagick, and a normal close
// through a WM_DELETE_WINDOW client message.
#pragma once

#include <chrono>
#include <cstdint>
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

// Set before a server starts: it then logs each time a playback stream runs
// dry at the server (PulseAudio at its debug level, PipeWire's PulseAudio
// service at its info level), for underflows(). Off in the tests: the
// logging costs the servers' threads time.
inline bool log_underflows = false;

// A private sound server with a 44.1 kHz mono float null sink (`sink`) that
// the recorder listens to through its monitor, reached through its
// PulseAudio protocol socket.
class SoundServer {
 public:
  virtual ~SoundServer() = default;
  std::string runtime_dir;   // XDG_RUNTIME_DIR, private 0700
  std::string sink = "audimark_e2e";
  std::string display;       // the X server its clients use
  // Environment for any client of this server and of the X server.
  virtual std::map<std::string, std::string> client_env() const;
  std::string pactl(const std::vector<std::string>& args) const;
  // Another null sink, mono float at 44.1 kHz unless told otherwise; its
  // module index for unloading.
  std::string add_sink(const std::string& sink_name, std::uint32_t rate_hz = 44100,
                       const std::string& format = "float32le", int channels = 1,
                       const std::string& channel_map = {}) const;
  // The lines of its log so far in which a playback stream ran dry at the
  // server (see log_underflows). PipeWire's PulseAudio service holds back
  // some of a burst of such lines, so there it is a least count.
  virtual std::vector<std::string> underflows() const = 0;
  // How many came after the first `before`; all of them where the log began
  // again since (a server restarted writes a new one).
  std::size_t underflows_since(std::size_t before) const {
    const std::size_t now = underflows().size();
    return now >= before ? now - before : now;
  }

 protected:
  std::string home_;
};

// PulseAudio, as most Linux desktops ran it until recently.
class PulseServer final : public SoundServer {
 public:
  explicit PulseServer(const std::string& display);
  ~PulseServer() override;
  // The sound server dying under a running program, and coming back.
  void kill();
  void start();
  std::vector<std::string> underflows() const override;

 private:
  std::unique_ptr<Process> pulse_, keeper_;
};

// PipeWire with its PulseAudio service and (unless told otherwise)
// WirePlumber, in a session bus of its own. Its graph is forced to 44.1 kHz,
// so that a 44.1 kHz stream is not resampled, unless `graph_rate_hz` is 0:
// then it runs at its own default, 48 kHz, as on a desktop. Without
// WirePlumber there is no default output, and nothing links streams to the
// sink.
class PipeWireServer final : public SoundServer {
 public:
  explicit PipeWireServer(const std::string& display, bool session_manager = true,
                          std::uint32_t graph_rate_hz = 44100);
  ~PipeWireServer() override;
  std::map<std::string, std::string> client_env() const override;
  std::vector<std::string> underflows() const override;

 private:
  std::string bus_;
  std::vector<std::unique_ptr<Process>> processes_;  // started in order, stopped in reverse
};

// A private X server (Xvfb) on the first free display: `screen` as
// "WxHxD", `dpi` as it reports to its clients (0: its own default).
class XServer {
 public:
  explicit XServer(const std::string& screen = "1280x1024x24", int dpi = 0);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  std::string display;  // ":N"
  std::string log;      // what it printed

 private:
  std::unique_ptr<Process> xvfb_;
};

// The X server and PulseAudio, started once per test process, stopped at
// exit; PipeWire from the first test that asks for it.
class Servers {
 public:
  static Servers& get();
  ~Servers();

  std::string display;  // ":N"
  std::string xvfb_log;  // what the X server printed
  PulseServer& pulse() { return *pulse_; }
  PipeWireServer& pipewire();

 private:
  Servers();
  std::unique_ptr<XServer> x_;
  std::unique_ptr<PulseServer> pulse_;
  std::unique_ptr<PipeWireServer> pipewire_;
};

// A null sink made the default output for as long as it lives, then
// removed with the server's own sink made the default again.
class DefaultSink {
 public:
  DefaultSink(const SoundServer& server, const std::string& name, std::uint32_t rate_hz,
              const std::string& format = "float32le", int channels = 1, const std::string& channel_map = {});
  ~DefaultSink();
  DefaultSink(const DefaultSink&) = delete;
  DefaultSink& operator=(const DefaultSink&) = delete;
  const std::string name;
  const std::uint32_t rate_hz;
  const int channels;

 private:
  const SoundServer& server_;
  std::string module_;
};

// The sample specs of the streams a process plays, as the server prints
// them ("float32le 1ch 44100Hz").
std::vector<std::string> stream_specs(const SoundServer& server, int pid);

// Records a null sink's monitor (the server's own sink by default) as
// float32 at the sink's rate, mono unless told otherwise.
class Recorder {
 public:
  explicit Recorder(const SoundServer& server = Servers::get().pulse(), std::uint32_t rate_hz = 44100,
                    const std::string& sink = {}, int channels = 1, const std::string& channel_map = {});
  std::vector<float> stop();  // everything recorded so far, frames interleaved
  std::uint32_t rate_hz() const { return rate_hz_; }
  std::size_t channels() const { return static_cast<std::size_t>(channels_); }
  // What has arrived so far from sample `first` on, while recording goes on.
  std::vector<float> read_from(std::size_t first) const;
  // When sample `index` arrived: reckoned back from the samples that have
  // arrived since, at the sink's rate (until it stopped, once it has).
  std::chrono::steady_clock::time_point arrival_of(std::size_t index) const;

 private:
  std::string path_;
  std::uint32_t rate_hz_;
  int channels_;
  std::unique_ptr<Process> parec_;
  std::chrono::steady_clock::time_point started_;
  std::optional<std::pair<std::size_t, std::chrono::steady_clock::time_point>> stopped_;  // frames, and when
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

// Filled boxes of one colour: blobs of touching pixels that fill the box
// they span, left to right. Lines, rings and crosses are left out.
std::vector<Box> solid_boxes(const Image& image, int r, int g, int b, int tolerance = 2,
                             std::pair<int, int> rows = {0, 1 << 30});

// How to start the program: by default the build's own binary on PulseAudio.
struct Launch {
  std::vector<std::string> argv{AUDIMARK_BINARY};
  const SoundServer* sound = nullptr;      // PulseAudio when not set
  std::map<std::string, std::string> env;  // on top of the server's
  bool display = true;
  // Wine runs the program under a process of its own: find the window by
  // its title instead of by the process.
  bool window_by_title = false;
};

// The build's own binary on `server`.
inline Launch launch_on(const SoundServer& server) {
  Launch launch;
  launch.sound = &server;
  return launch;
}

// One run of the program.
class App {
 public:
  explicit App(std::map<std::string, std::string> extra_env = {}, bool with_display = true);
  explicit App(const Launch& launch);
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
  // True when xdotool ran every command.
  bool xdotool(const std::vector<std::string>& args);
  // The whole screen as a PNG beside the test binary, wherever the tests
  // run from, for a person to look at.
  void screenshot(const std::string& file_name);
  // Frames the window presents during `span` (each one damages it).
  int frames_presented(std::chrono::milliseconds span);
  Image capture();
  // WM_DELETE_WINDOW, as a window manager's close button sends it.
  void request_close();
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = 10s) { return process_->wait(timeout); }
  std::string standard_error() const { return read_file(stderr_path_); }
  // The X display it runs on.
  std::string display() const { return env_.count("DISPLAY") ? env_.at("DISPLAY") : Servers::get().display; }

 private:
  std::map<std::string, std::string> env_;
  std::vector<std::string> argv_;
  bool window_by_title_ = false;
  bool relaunched_ = false;
  std::string stdout_path_, stderr_path_;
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
