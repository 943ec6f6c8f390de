// How much the output's buffering buys on a busy machine: the twenty-burst
// run (whole ring drawn, no excuses) on each Linux path, the buffer before
// and the buffer now interleaved in one sitting so that both meet the same
// load. Per run: bursts damaged, how many of them a stall of the machine
// explains, input to first sample at the server, and the load average
// around the run.
//
// On the PulseAudio paths each run also counts the times the server saw a
// playback stream run dry, from its own log (which then logs more than it
// would: figures taken before this count are not like for like): damage
// with no such time lies past the server's queue (the graph, the
// recorder), damage with one is a stream arriving late. SDL's PipeWire
// driver goes past the PulseAudio service, so nothing counts it there.
//
// Usage: audimark_buffer_paths [--rounds=N] [--paths=pulse,pipewire-pulse,pipewire] [--busy=N] [FRAMES=BINARY...]
//   --busy=N keeps N processes spinning at normal priority through every
//   run, as other people's builds on the machine would.
//   On the PulseAudio paths "before" is PULSE_LATENCY_MSEC=60 in the
//   program's environment (what it asked for itself until now), "now" the
//   program's own choice. SDL's PipeWire driver takes its buffer at build
//   time: each FRAMES=BINARY is a build asking for that many frames there,
//   run beside the others in every round (default: this build alone).
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "harness.h"
#include "platform/sdl_audio_host.h"
#include "twenty_bursts.h"

namespace {

struct Setting {
  std::string path;   // pulse, pipewire-pulse, pipewire
  std::string label;  // what the buffer is
  e2e::Launch launch;
  e2e::PathTiming timing;
};

std::string loadavg() {
  std::ifstream in("/proc/loadavg");
  double one = 0, five = 0;
  in >> one >> five;
  char text[40];
  std::snprintf(text, sizeof text, "%.2f/%.2f", one, five);
  return text;
}

// Processes that spin until the object goes, or the bench itself does.
// Each child only spins: it touches nothing of the parent's threads or
// locks.
class Busy {
 public:
  explicit Busy(int count) {
    const pid_t parent = getpid();
    for (int i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(0);
        volatile unsigned long n = 0;
        for (;;) n = n + 1;
      }
      if (pid < 0) throw std::runtime_error("could not start the spinning processes");
      pids_.push_back(pid);
    }
  }
  ~Busy() {
    for (const pid_t pid : pids_) kill(pid, SIGKILL);
    for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  std::vector<pid_t> pids_;
};

struct Totals {
  int runs = 0, bursts = 0, damaged = 0, at_stall = 0, underflows = 0;
  bool counted = true;
  std::vector<double> latencies_ms;
};

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3, busy = 0;
  std::string paths = "pulse,pipewire-pulse,pipewire";
  std::vector<std::pair<std::uint32_t, std::string>> pipewire_builds;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--rounds=", 0) == 0) {
      rounds = std::stoi(arg.substr(9));
    } else if (arg.rfind("--paths=", 0) == 0) {
      paths = arg.substr(8);
    } else if (arg.rfind("--busy=", 0) == 0) {
      busy = std::stoi(arg.substr(7));
    } else if (const auto eq = arg.find('='); eq != std::string::npos) {
      pipewire_builds.emplace_back(static_cast<std::uint32_t>(std::stoul(arg.substr(0, eq))), arg.substr(eq + 1));
    } else {
      std::fprintf(stderr, "usage: %s [--rounds=N] [--paths=pulse,pipewire-pulse,pipewire] [--busy=N] [FRAMES=BINARY...]\n", argv[0]);
      return 2;
    }
  }
  if (pipewire_builds.empty()) pipewire_builds.emplace_back(audimark::PIPEWIRE_BUFFER_FRAMES, AUDIMARK_BINARY);
  auto wanted = [&](const char* path) { return ("," + paths + ",").find(std::string(",") + path + ",") != std::string::npos; };

  e2e::log_underflows = true;
  e2e::SoundServer& pulse = e2e::Servers::get().pulse();
  e2e::SoundServer& pipewire = e2e::Servers::get().pipewire();
  const std::string now_ms = std::string(audimark::DEFAULT_PULSE_LATENCY_MSEC) + " ms (now)";
  std::vector<Setting> settings;
  // PulseAudio's timing: what the server holds, and the recorder's own 20 ms;
  // of the 60 ms asked before, a stall must outlast at least 40 ms, less the
  // 30 ms PULSE_PATH leaves for a queue not yet topped up.
  for (const auto& [path, server, before_timing, now_timing] :
       {std::tuple<const char*, e2e::SoundServer*, e2e::PathTiming, e2e::PathTiming>{
            "pulse", &pulse, {80.0, 5.8, 10.0}, e2e::PULSE_PATH},
        {"pipewire-pulse", &pipewire, e2e::PIPEWIRE_PULSE_PATH, e2e::PIPEWIRE_PULSE_PATH}}) {
    if (!wanted(path)) continue;
    e2e::Launch before = e2e::launch_on(*server), now = e2e::launch_on(*server);
    before.env["PULSE_LATENCY_MSEC"] = "60";
    settings.push_back({path, "60 ms (before)", before, before_timing});
    settings.push_back({path, now_ms, now, now_timing});
  }
  if (wanted("pipewire"))
    for (const auto& [frames, binary] : pipewire_builds) {
      e2e::Launch launch = e2e::launch_on(pipewire);
      launch.argv = {binary};
      launch.env["SDL_AUDIODRIVER"] = "pipewire";
      // Two of its buffers, the graph's cycle and the recorder's 20 ms.
      const double buffer_ms = 1e3 * frames / 44100.0;
      settings.push_back({"pipewire", std::to_string(frames) + " frames", launch, {2 * buffer_ms + 23.2 + 20.0, 23.2}});
    }

  std::map<std::string, Totals> totals;
  for (int round = 1; round <= rounds; ++round)
    for (const Setting& s : settings) {
      const std::string load_before = loadavg();
      const bool counted = s.path != "pipewire";
      const std::size_t underflows_then = s.launch.sound->underflows().size();
      e2e::BurstRun run;
      {
        const Busy spinning(busy);
        e2e::Recorder recorder(*s.launch.sound);
        e2e::App app(s.launch);
        run = e2e::play_twenty_bursts(app, recorder, s.timing, 0.0f, /*excuses=*/0);
      }
      const std::size_t underflows = s.launch.sound->underflows_since(underflows_then);
      std::printf("round %d, %s, %s: %s; server underflows %s; load %s before, %s after\n", round, s.path.c_str(),
                  s.label.c_str(), run.failure.empty() ? run.summary().c_str() : ("failed: " + run.failure).c_str(),
                  counted ? std::to_string(underflows).c_str() : "not seen", load_before.c_str(), loadavg().c_str());
      for (const std::string& line : run.damaged) std::printf("    damaged: %s\n", line.c_str());
      if (counted) {
        const std::vector<std::string> lines = s.launch.sound->underflows();
        for (std::size_t i = lines.size() - underflows; i < lines.size(); ++i)
          std::printf("    server: %s\n", lines[i].c_str());
      }
      std::fflush(stdout);
      Totals& t = totals[s.path + ", " + s.label];
      ++t.runs;
      t.bursts += run.bursts;
      t.damaged += static_cast<int>(run.damaged.size());
      t.at_stall += run.at_stall;
      t.counted = counted;
      t.underflows += static_cast<int>(underflows);
      t.latencies_ms.insert(t.latencies_ms.end(), run.latencies_ms.begin(), run.latencies_ms.end());
    }

  std::printf("\n| path, buffer | runs | bursts | damaged | of them at a stall | server underflows | input to sound median / p95 |\n"
              "|---|---|---|---|---|---|---|\n");
  for (auto& [name, t] : totals) {
    std::sort(t.latencies_ms.begin(), t.latencies_ms.end());
    auto at = [&](double q) {
      return t.latencies_ms.empty() ? -1.0
                                    : t.latencies_ms[std::min(t.latencies_ms.size() - 1,
                                                              static_cast<std::size_t>(q * t.latencies_ms.size()))];
    };
    std::printf("| %s | %d | %d | %d | %d | %s | %.0f / %.0f ms |\n", name.c_str(), t.runs, t.bursts, t.damaged,
                t.at_stall, t.counted ? std::to_string(t.underflows).c_str() : "not seen", at(0.5), at(0.95));
  }
  return 0;
}
