// The private X and sound servers, and recording the sink.
#include "harness.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> base_env() {
  std::map<std::string, std::string> env;
  // A latency the person running the tests chose is passed on, as a user's would be.
  for (const char* name : {"PATH", "LANG", "LC_ALL", "PULSE_LATENCY_MSEC"})
    if (const char* v = std::getenv(name)) env[name] = v;
  return env;
}

}  // namespace

Servers& Servers::get() {
  static Servers servers;
  return servers;
}

namespace {

std::string lock_of(int n) { return "/tmp/.X" + std::to_string(n) + "-lock"; }
std::string socket_of(int n) { return "/tmp/.X11-unix/X" + std::to_string(n); }

// The process an X server's lock for display `n` names; 0 for none.
long lock_pid(int n) {
  std::istringstream text(read_file(lock_of(n)));
  long pid = 0;
  return text >> pid ? pid : 0;
}

// Whether display `n` is in use. A lock whose X server is gone (killed, so
// it could not clean up) leaves the display free: Xvfb replaces such a lock
// and its socket itself.
bool display_taken(int n) {
  if (!fs::exists(lock_of(n))) return fs::exists(socket_of(n));
  const long pid = lock_pid(n);
  return pid <= 0 || kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

XServer::XServer(const std::string& screen, int dpi) {
  log = make_temp_dir("audimark-e2e-xvfb") + "/log";
  for (int n = 90; n < 200; ++n) {
    if (display_taken(n)) continue;
    display = ":" + std::to_string(n);
    // -noreset: the resources a test loads with xrdb outlive xrdb itself.
    std::vector<std::string> argv{"Xvfb",     display, "-screen", "0",   screen,
                                  "-noreset", "-nolisten", "tcp", "-maxclients", "2048"};
    if (dpi > 0) argv.insert(argv.end(), {"-dpi", std::to_string(dpi)});
    xvfb_ = std::make_unique<Process>(argv, base_env(), std::string(), "/dev/null", log);
    // Another test process may have picked the same number at the same
    // moment: the display is ours only once its lock names our server (the
    // one that lost exits), else the socket would be the other's.
    const auto ours = [&] { return lock_pid(n) == xvfb_->pid() && fs::exists(socket_of(n)); };
    eventually([&] { return ours() || !xvfb_->running(); }, 10s);
    if (xvfb_->running() && ours()) break;
    xvfb_.reset();
  }
  if (!xvfb_) throw std::runtime_error("could not start Xvfb");
}

XServer::~XServer() {
  // Asked to end, the X server removes its lock and socket; killed, it
  // would leave them behind.
  xvfb_->signal(SIGTERM);
  xvfb_->wait(5s);
  xvfb_.reset();
  fs::remove_all(fs::path(log).parent_path());
}

Servers::Servers() : x_(std::make_unique<XServer>()) {
  display = x_->display;
  xvfb_log = x_->log;
  pulse_ = std::make_unique<PulseServer>(display);
}

PipeWireServer& Servers::pipewire() {
  if (!pipewire_) pipewire_ = std::make_unique<PipeWireServer>(display);
  return *pipewire_;
}

Servers::~Servers() {
  pipewire_.reset();
  pulse_.reset();
  x_.reset();
}

std::map<std::string, std::string> SoundServer::client_env() const {
  auto env = base_env();
  env["DISPLAY"] = display;
  env["XDG_RUNTIME_DIR"] = runtime_dir;
  env["PULSE_SERVER"] = "unix:" + runtime_dir + "/pulse/native";
  env["HOME"] = home_;
  return env;
}

std::string SoundServer::pactl(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{"pactl"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, client_env());
}

std::string SoundServer::add_sink(const std::string& sink_name, std::uint32_t rate_hz, const std::string& format,
                                  int channels, const std::string& channel_map) const {
  std::vector<std::string> args{"load-module", "module-null-sink", "sink_name=" + sink_name,
                                "rate=" + std::to_string(rate_hz), "format=" + format,
                                "channels=" + std::to_string(channels),
                                // SDL finds the default output by its description.
                                "sink_properties=device.description=" + sink_name};
  if (!channel_map.empty()) args.push_back("channel_map=" + channel_map);
  std::string index = pactl(args);
  while (!index.empty() && index.back() == '\n') index.pop_back();
  return index;
}

DefaultSink::DefaultSink(const SoundServer& server, const std::string& sink_name, std::uint32_t rate,
                         const std::string& format, int channel_count, const std::string& channel_map)
    : name(sink_name), rate_hz(rate), channels(channel_count), server_(server) {
  module_ = server.add_sink(name, rate, format, channels, channel_map);
  server.pactl({"set-default-sink", name});
  eventually([&] { return server.pactl({"get-default-sink"}).rfind(name, 0) == 0; });
}

DefaultSink::~DefaultSink() {
  server_.pactl({"set-default-sink", server_.sink});
  server_.pactl({"unload-module", module_});
}

std::vector<std::string> stream_specs(const SoundServer& server, int pid) {
  const std::string out = server.pactl({"list", "sink-inputs"});
  std::vector<std::string> specs;
  std::string spec;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Sample Spec") != std::string::npos) spec = line.substr(line.find(':') + 2);
    if (line.find("application.process.id = \"" + std::to_string(pid) + "\"") != std::string::npos)
      specs.push_back(spec);
  }
  return specs;
}

namespace {

// A private, 0700 runtime directory and a HOME for a server's files.
void make_private_dirs(std::string& runtime_dir, std::string& home, const std::string& what) {
  runtime_dir = make_temp_dir("audimark-e2e-" + what + "-runtime");
  chmod(runtime_dir.c_str(), 0700);
  home = make_temp_dir("audimark-e2e-" + what + "-home");
}

// The lines of `log` that hold `mark`.
std::vector<std::string> lines_with(const std::string& log, const std::string& mark) {
  std::vector<std::string> found;
  std::istringstream lines(read_file(log));
  for (std::string line; std::getline(lines, line);)
    if (line.find(mark) != std::string::npos) found.push_back(line);
  return found;
}

bool answers(const SoundServer& server) {
  return eventually(
      [&] {
        int status = -1;
        run({"pactl", "info"}, server.client_env(), &status);
        return status == 0;
      },
      15s);
}

}  // namespace

PulseServer::PulseServer(const std::string& x_display) {
  display = x_display;
  make_private_dirs(runtime_dir, home_, "pulse");
  start();
}

PulseServer::~PulseServer() {
  keeper_.reset();
  pulse_.reset();
  fs::remove_all(runtime_dir);
  fs::remove_all(home_);
}

void PulseServer::start() {
  auto env = base_env();
  env["HOME"] = home_;
  env["XDG_RUNTIME_DIR"] = runtime_dir;
  std::vector<std::string> argv{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-L",
                                "module-null-sink sink_name=" + sink + " rate=44100 format=float32le channels=1", "-L",
                                "module-native-protocol-unix"};
  if (log_underflows) argv.push_back("--log-level=debug");
  pulse_ = std::make_unique<Process>(argv, env, std::string(), "/dev/null", runtime_dir + "/pulseaudio.log");
  if (!answers(*this)) throw std::runtime_error("could not start PulseAudio: " + read_file(runtime_dir + "/pulseaudio.log"));

  // An idle null sink sleeps for up to 2 s at a time and only then notices a
  // new stream's lower latency, stalling it. A low-latency reader of its
  // monitor keeps it ticking like a real sound card.
  keeper_ = std::make_unique<Process>(std::vector<std::string>{"parec", "-d", sink + ".monitor", "--latency-msec=20",
                                                               "--raw", "--format=float32le", "--channels=1"},
                                      client_env(), std::string(), "/dev/null");
}

std::vector<std::string> PulseServer::underflows() const {
  // "Implicit underrun of '<stream>'" (or "Actual ..."): its queue ran dry
  // while the client had not asked for it to drain.
  return lines_with(runtime_dir + "/pulseaudio.log", "underrun of '");
}

void PulseServer::kill() {
  keeper_.reset();
  pulse_->signal(SIGKILL);
  pulse_->wait(5s);
  pulse_.reset();
}

PipeWireServer::PipeWireServer(const std::string& x_display, bool session_manager, std::uint32_t graph_rate_hz) {
  display = x_display;
  make_private_dirs(runtime_dir, home_, "pipewire");
  bus_ = "unix:path=" + runtime_dir + "/bus";
  const auto env = client_env();
  auto start = [&](std::vector<std::string> argv, const std::string& log,
                   std::map<std::string, std::string> own_env = {}) {
    own_env.insert(env.begin(), env.end());
    processes_.push_back(std::make_unique<Process>(argv, own_env, std::string(), "/dev/null", runtime_dir + "/" + log));
  };
  start({"dbus-daemon", "--session", "--address=" + bus_, "--nofork", "--nopidfile"}, "dbus.log");
  if (!eventually([&] { return fs::exists(runtime_dir + "/bus"); }, 10s))
    throw std::runtime_error("could not start a session bus: " + read_file(runtime_dir + "/dbus.log"));
  start({"pipewire"}, "pipewire.log");
  start({"pipewire-pulse"}, "pipewire-pulse.log",
        log_underflows ? std::map<std::string, std::string>{{"PIPEWIRE_DEBUG", "3"}}
                       : std::map<std::string, std::string>{});
  if (!answers(*this))
    throw std::runtime_error("could not start PipeWire: " + read_file(runtime_dir + "/pipewire.log") +
                             read_file(runtime_dir + "/pipewire-pulse.log"));
  // The graph's cycle is PipeWire's default of 1024 frames (23.2 ms) whatever
  // a client asks. Left to the clients it is 512 (the recorder's 20 ms and
  // the program's 15 ms of minimum request both round down to it), and this
  // virtual machine holds a core off for 8 to 12 ms several times a minute
  // even when idle: a cycle that short loses itself to the machine. What a
  // stall still takes at 1024 frames is held to the stall rule.
  run({"pw-metadata", "-n", "settings", "0", "clock.force-quantum", "1024"}, env);
  if (graph_rate_hz != 0) {
    add_sink(sink, graph_rate_hz);
    // Otherwise the graph runs at 48 kHz and resamples a 44.1 kHz stream.
    run({"pw-metadata", "-n", "settings", "0", "clock.force-rate", std::to_string(graph_rate_hz)}, env);
  } else {
    add_sink(sink, 48000);
  }
  if (!session_manager) return;
  // The session manager links streams and makes the sink the default.
  start({"wireplumber"}, "wireplumber.log");
  if (!eventually([&] { return pactl({"get-default-sink"}).rfind(sink, 0) == 0; }, 15s))
    throw std::runtime_error("PipeWire has no default sink: " + read_file(runtime_dir + "/wireplumber.log"));
}

PipeWireServer::~PipeWireServer() {
  while (!processes_.empty()) processes_.pop_back();
  fs::remove_all(runtime_dir);
  fs::remove_all(home_);
}

std::vector<std::string> PipeWireServer::underflows() const {
  // "[<client>]: UNDERFLOW channel:N offset:N", sent to the client whose
  // stream ran dry.
  return lines_with(runtime_dir + "/pipewire-pulse.log", "UNDERFLOW");
}

std::map<std::string, std::string> PipeWireServer::client_env() const {
  auto env = SoundServer::client_env();
  env["DBUS_SESSION_BUS_ADDRESS"] = bus_;
  return env;
}

Recorder::Recorder(const SoundServer& server, std::uint32_t rate_hz, const std::string& sink, int channels,
                   const std::string& channel_map)
    : rate_hz_(rate_hz), channels_(channels) {
  path_ = server.runtime_dir + "/recording-" + std::to_string(std::rand()) + ".raw";
  std::vector<std::string> argv{"parec", "-d", (sink.empty() ? server.sink : sink) + ".monitor", "--format=float32le",
                                "--rate=" + std::to_string(rate_hz), "--channels=" + std::to_string(channels), "--raw",
                                "--latency-msec=20"};
  if (!channel_map.empty()) argv.push_back("--channel-map=" + channel_map);
  parec_ = std::make_unique<Process>(argv, server.client_env(), std::string(), path_);
  // Connected and recording before anything plays.
  eventually([&] { return fs::exists(path_) && fs::file_size(path_) > 0; }, 5s);
  started_ = std::chrono::steady_clock::now();
}

std::vector<float> Recorder::stop() {
  // An idle null sink runs with up to 2 s of latency, so its monitor lags
  // behind: wait until the recording covers everything up to now, and what
  // the path still holds (the program asks the server to hold 200 ms).
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() + 300ms - started_).count();
  const auto wanted = static_cast<std::uintmax_t>(seconds * rate_hz_) * sizeof(float) * channels_;
  eventually([&] { return fs::file_size(path_) >= wanted; }, 5s);
  parec_->signal(SIGINT);
  parec_->wait(5s);
  const std::string bytes = read_file(path_);
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  fs::remove(path_);
  stopped_.emplace(samples.size() / channels_, std::chrono::steady_clock::now());
  return samples;
}

std::chrono::steady_clock::time_point Recorder::arrival_of(std::size_t index) const {
  const auto now = stopped_ ? stopped_->second : std::chrono::steady_clock::now();
  const std::size_t have = stopped_ ? stopped_->first : fs::file_size(path_) / sizeof(float) / channels_;
  const double since = static_cast<double>(have - std::min(index, have)) / rate_hz_;
  return now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(since));
}

std::vector<float> Recorder::read_from(std::size_t first) const {
  std::ifstream in(path_, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(first * sizeof(float)));
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

}  // namespace e2e
