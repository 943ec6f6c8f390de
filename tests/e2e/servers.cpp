// The private X and sound servers, and recording the sink.
#include "harness.h"

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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

Servers::Servers() {
  // X: the first display number nobody uses.
  for (int n = 90; n < 200; ++n) {
    if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      continue;
    display = ":" + std::to_string(n);
    xvfb_ = std::make_unique<Process>(
        std::vector<std::string>{"Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, base_env());
    if (eventually([&] { return fs::exists("/tmp/.X11-unix/X" + std::to_string(n)); }, 10s)) break;
    xvfb_.reset();
  }
  if (!xvfb_) throw std::runtime_error("could not start Xvfb");

  // PulseAudio with a float null sink, private to this run.
  runtime_dir = make_temp_dir("audimark-e2e-runtime");
  chmod(runtime_dir.c_str(), 0700);
  pulse_home_ = make_temp_dir("audimark-e2e-pulse");
  start_pulse();
}

void Servers::start_pulse() {
  auto env = base_env();
  env["HOME"] = pulse_home_;
  env["XDG_RUNTIME_DIR"] = runtime_dir;
  pulse_ = std::make_unique<Process>(
      std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-L",
                               "module-null-sink sink_name=" + sink + " rate=44100 format=float32le channels=1", "-L",
                               "module-native-protocol-unix"},
      env, std::string(), "/dev/null", runtime_dir + "/pulseaudio.log");
  if (!eventually([&] {
        int status = -1;
        run({"pactl", "info"}, client_env(), &status);
        return status == 0;
      },
                  15s))
    throw std::runtime_error("could not start PulseAudio: " + read_file(runtime_dir + "/pulseaudio.log"));

  // An idle null sink sleeps for up to 2 s at a time and only then notices a
  // new stream's lower latency, stalling it. A low-latency reader of its
  // monitor keeps it ticking like a real sound card.
  keeper_ = std::make_unique<Process>(std::vector<std::string>{"parec", "-d", sink + ".monitor", "--latency-msec=20",
                                                               "--raw", "--format=float32le", "--channels=1"},
                                      client_env(), std::string(), "/dev/null");
}

void Servers::kill_pulse() {
  keeper_.reset();
  pulse_->signal(SIGKILL);
  pulse_->wait(5s);
  pulse_.reset();
}

Servers::~Servers() {
  keeper_.reset();
  pulse_.reset();
  xvfb_.reset();
  fs::remove_all(runtime_dir);
  fs::remove_all(pulse_home_);
}

std::map<std::string, std::string> Servers::client_env() const {
  auto env = base_env();
  env["DISPLAY"] = display;
  env["XDG_RUNTIME_DIR"] = runtime_dir;
  env["PULSE_SERVER"] = "unix:" + runtime_dir + "/pulse/native";
  env["HOME"] = pulse_home_;
  return env;
}

std::string Servers::pactl(const std::vector<std::string>& args) const {
  std::vector<std::string> argv{"pactl"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv, client_env());
}

Recorder::Recorder() {
  Servers& servers = Servers::get();
  path_ = servers.runtime_dir + "/recording-" + std::to_string(std::rand()) + ".raw";
  parec_ = std::make_unique<Process>(
      std::vector<std::string>{"parec", "-d", servers.sink + ".monitor", "--format=float32le", "--rate=44100",
                               "--channels=1", "--raw", "--latency-msec=20"},
      servers.client_env(), std::string(), path_);
  // Connected and recording before anything plays.
  eventually([&] { return fs::exists(path_) && fs::file_size(path_) > 0; }, 5s);
  started_ = std::chrono::steady_clock::now();
}

std::vector<float> Recorder::stop() {
  // An idle null sink runs with up to 2 s of latency, so its monitor lags
  // behind: wait until the recording covers everything up to now.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  const auto wanted = static_cast<std::uintmax_t>(seconds * 44100.0) * sizeof(float);
  eventually([&] { return fs::file_size(path_) >= wanted; }, 5s);
  parec_->signal(SIGINT);
  parec_->wait(5s);
  const std::string bytes = read_file(path_);
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  fs::remove(path_);
  return samples;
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
