/*
 * Launches programs as child processes, gives them one shared X display and PulseAudio server, and
 * reads back what they show and play. Process forks, signals and reaps a child, and run() wraps it
 * for short commands such as pactl and xdotool. The first Servers::get() starts both servers, and
 * client_env() is what points recorders and the tested program at them. App looks up its window id
 * once and passes it to the xdotool and import commands that need it. Sound comes back through a
 * file that parec writes, pictures through a PPM file that find_colour() can search.
 */
#include "harness.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros such as None and Bool.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

Process::Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 const std::string& cwd, const std::string& stdout_path, const std::string& stderr_path) {
  // The pointer arrays only borrow from argv and env_strings. env_strings is filled completely
  // before data() is taken, since growing the vector would move the strings and leave envp
  // dangling.
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the test run
    // The directory changes before the output files are opened, so relative output paths resolve
    // inside cwd. Any setup failure ends the child with 127, which the parent sees only through
    // wait().
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Returns only on failure. The program name is searched for in the PATH of the test process,
    // not in the one passed through env.
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
}

// A child still running is killed and then waited for, so it leaves no zombie and no longer writes
// to files the owner is about to delete.
Process::~Process() {
  if (running()) {
    signal(SIGKILL);
    wait(5s);
  }
}

bool Process::running() { return !wait(0ms).has_value(); }

void Process::signal(int sig) {
  // Once the child has been reaped the kernel may give its pid to another process, so nothing is
  // sent after status_ is set.
  if (!status_) kill(pid_, sig);
}

// Polls every 10 ms. The child is checked before the deadline, so a zero timeout still looks once,
// which running() relies on. A child can be reaped only once, so the result is kept in status_ for
// later calls. Exit code 3 gives 3, death by SIGKILL gives -9.
std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(10ms);
  }
  return status_;
}

std::string make_temp_dir(const std::string& prefix) {
  // mkdtemp overwrites the six X characters in place, so afterwards pattern holds the real
  // directory name.
  std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  // A file that is missing or cannot be opened gives an empty string, just like an empty file.
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> list_files(const std::string& dir) {
  std::vector<std::string> files;
  // The iteration order is unspecified, so sort the result before comparing it with a fixed list.
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), dir).string());
  return files;
}

std::string run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, int* status) {
  const std::string dir = make_temp_dir("audimark-run");
  std::optional<int> code;
  {
    // Output goes to a file rather than a pipe, so a talkative command cannot block on a full
    // pipe. The inner scope ends the process, killing it if 30 s were not enough, before the file
    // is read.
    Process p(argv, env, {}, dir + "/out");
    code = p.wait(30s);
  }
  if (status) *status = code.value_or(-1);
  std::string out = read_file(dir + "/out");
  fs::remove_all(dir);
  return out;
}

namespace {

// Children get only the variables named here, and unset ones are left out rather than passed as
// empty. The caller's own HOME, DISPLAY and sound settings therefore stay out of the tests.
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
    // Either the socket or the lock file marks a number as taken. With a lock for 90 and nothing
    // for 91, the display becomes ":91".
    if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      continue;
    display = ":" + std::to_string(n);
    xvfb_ = std::make_unique<Process>(
        std::vector<std::string>{"Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, base_env());
    // The socket appearing is the sign that Xvfb accepts clients. If it does not come within 10 s,
    // this attempt is stopped and the next number is tried.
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

// Needs runtime_dir and pulse_home_ to exist. It reuses both, so after kill_pulse() a new server
// comes up at the same socket path and environments handed out earlier stay valid.
void Servers::start_pulse() {
  auto env = base_env();
  env["HOME"] = pulse_home_;
  env["XDG_RUNTIME_DIR"] = runtime_dir;
  // -n skips the default startup script, so only the two modules given here are loaded. Each -L
  // takes the module name and its arguments as one string.
  pulse_ = std::make_unique<Process>(
      std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-L",
                               "module-null-sink sink_name=" + sink + " rate=44100 format=float32le channels=1", "-L",
                               "module-native-protocol-unix"},
      env, std::string(), "/dev/null", runtime_dir + "/pulseaudio.log");
  // A started process is not yet a reachable server, so pactl is repeated until it gets an answer
  // through the same socket the clients will use.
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

// SIGKILL gives the server no chance to shut down in an orderly way, as in a crash. pulse_ is null
// afterwards, so call start_pulse() before calling this again.
void Servers::kill_pulse() {
  keeper_.reset();
  pulse_->signal(SIGKILL);
  pulse_->wait(5s);
  pulse_.reset();
}

Servers::~Servers() {
  // Clients stop before their server, and both servers stop before the directories they use are
  // removed.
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
  // This is where the native protocol module puts its socket, given the XDG_RUNTIME_DIR that
  // start_pulse() sets. The two must stay in step.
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
  // Taken only after the first bytes arrive, so the time parec needs to connect does not count
  // towards the length stop() waits for.
  started_ = std::chrono::steady_clock::now();
}

std::vector<float> Recorder::stop() {
  // An idle null sink runs with up to 2 s of latency, so its monitor lags
  // behind: wait until the recording covers everything up to now.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  // Two seconds give 88200 samples, or 352800 bytes. The cast comes before the multiplication, so
  // the target is a whole number of samples.
  const auto wanted = static_cast<std::uintmax_t>(seconds * 44100.0) * sizeof(float);
  eventually([&] { return fs::file_size(path_) >= wanted; }, 5s);
  // SIGINT lets parec finish by itself, where SIGKILL could lose buffered samples. The recording
  // is deleted below, so stop() can be called only once.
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
  // parec may be in the middle of a write, so an incomplete last sample is dropped: 10 bytes give
  // 2 floats. A start beyond the end gives an empty result.
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

App::App(std::map<std::string, std::string> extra_env, bool with_display) {
  Servers& servers = Servers::get();
  home = make_temp_dir("audimark-e2e-home");
  cwd = make_temp_dir("audimark-e2e-cwd");
  const std::string logs = make_temp_dir("audimark-e2e-logs");
  stderr_path_ = logs + "/stderr";
  env_ = servers.client_env();
  env_["HOME"] = home;
  if (!with_display) env_.erase("DISPLAY");
  // Applied last, so a test can override anything set above, including HOME and DISPLAY.
  for (auto& [k, v] : extra_env) env_[k] = v;
  process_ = std::make_unique<Process>(std::vector<std::string>{AUDIMARK_BINARY}, env_, cwd, logs + "/stdout",
                                       stderr_path_);
}

App::~App() {
  // The program has to be gone before its directories are deleted, or it could still be writing
  // into them.
  process_.reset();
  fs::remove_all(home);
  fs::remove_all(cwd);
  fs::remove_all(fs::path(stderr_path_).parent_path());
}

// The first id found is kept and returned from then on without checking that the window still
// exists. A timeout stores nothing, so a later call searches again.
std::optional<unsigned long> App::window(std::chrono::milliseconds timeout) {
  if (window_) return window_;
  eventually(
      [&] {
        const std::string out = run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(process_->pid())}, env_);
        if (out.empty()) return false;
        // xdotool prints one id per line, and stoul stops at the first line break, so the first
        // match wins.
        window_ = std::stoul(out);
        return true;
      },
      timeout);
  return window_;
}

std::string App::title() {
  std::string name = run({"xdotool", "getwindowname", std::to_string(window().value_or(0))}, env_);
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

std::pair<int, int> App::size() {
  const std::string out = run({"xdotool", "getwindowgeometry", "--shell", std::to_string(window().value_or(0))}, env_);
  // Both stay -1 when xdotool reports no geometry. A line "WIDTH=640" gives 640.
  int w = -1, h = -1;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("WIDTH=", 0) == 0) w = std::stoi(line.substr(6));
    if (line.rfind("HEIGHT=", 0) == 0) h = std::stoi(line.substr(7));
  }
  return {w, h};
}

void App::move(int x, int y) {
  run({"xdotool", "mousemove", "--window", std::to_string(window().value_or(0)), std::to_string(x), std::to_string(y)},
      env_);
}

// No window is named, so the click lands on whatever is under the pointer. Call move() first.
void App::click(int button) { run({"xdotool", "click", std::to_string(button)}, env_); }

void App::xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  run(argv, env_);
}

void App::screenshot(const std::string& png_path) { run({"import", "-window", "root", png_path}, env_); }

Image App::capture() {
  const std::string path = make_temp_dir("audimark-e2e-shot") + "/window.ppm";
  run({"import", "-window", std::to_string(window().value_or(0)), "-depth", "8", "ppm:" + path}, env_);
  Image image;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> image.width >> image.height >> maxval;
  // Exactly one whitespace byte separates the PPM header from the pixels, and the extraction above
  // leaves it unread. Without this every colour value would shift by one byte.
  in.get();
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
  // A short read also fails the stream, so callers get either a complete picture or an empty one
  // of width 0.
  if (magic != "P6" || !in) image = Image{};
  fs::remove_all(fs::path(path).parent_path());
  return image;
}

// Sweeps the columns from left to right and grows one open box while neighbouring columns match.
// Areas stacked above each other in the same columns merge: matches in columns 3 to 5 at rows 10
// to 12 and at row 20 give the single box {3, 10, 5, 20}.
std::vector<Box> find_colour(const Image& image, int r, int g, int b, int tolerance, std::pair<int, int> rows) {
  std::vector<Box> boxes;
  std::optional<Box> open;
  for (int x = 0; x < image.width; ++x) {
    // First and last matching rows of this column, with gaps between them ignored. -1 means no
    // match.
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
  // A box that touches the right edge has no empty column after it to close it.
  if (open) boxes.push_back(*open);
  return boxes;
}

void App::request_close() { send_close_request(Servers::get().display, window().value_or(0)); }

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
  // With an empty event mask the X server delivers the event to the client that created the
  // window, so this works without a window manager.
  XSendEvent(dpy, event.xclient.window, False, NoEventMask, &event);
  XFlush(dpy);
  XCloseDisplay(dpy);
}

}  // namespace e2e
