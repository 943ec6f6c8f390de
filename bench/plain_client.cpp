// Our damage or the machine's: the twenty-burst run of the program (the
// whole ring drawn, on the server's own sink) while a plain client, pacat,
// plays the same 3 s bursts from a file to a second sink, twenty times, both
// recorded and compared sample for sample, with the machine's stalls noted.
// If the plain client loses samples at the same stalls, the damage is the
// machine's; if it does not, the program has work to do. On PulseAudio, then
// on PipeWire's PulseAudio service.
//
// Usage: audimark_plain_client
#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "burst.h"
#include "harness.h"
#include "stall_watch.h"
#include "twenty_bursts.h"

using namespace std::chrono_literals;

namespace {

// One run on `server`: the program's twenty bursts and pacat's, side by side.
void compare_on(e2e::SoundServer& server, const char* name, e2e::PathTiming path) {
  const std::string plain_sink = "audimark_plain";
  const std::string module = server.add_sink(plain_sink);
  // The program's own 500 Hz burst at -20 dB, as a file pacat plays.
  const std::vector<float> burst = e2e::expected_burst(13, 20);
  const std::string file = server.runtime_dir + "/burst.raw";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(burst.data()), static_cast<std::streamsize>(burst.size() * sizeof(float)));

  e2e::Recorder program_recorder(server);
  e2e::Recorder plain_recorder(server, 44100, plain_sink);
  const e2e::StallWatch watch;
  std::atomic<bool> done{false};
  std::vector<e2e::StallWatch::Clock::time_point> started;
  std::thread plain([&] {
    auto env = server.client_env();
    for (int i = 0; i < 20 && !done; ++i) {
      started.push_back(e2e::StallWatch::Clock::now());
      e2e::run({"pacat", "-d", plain_sink, "--raw", "--format=float32le", "--rate=44100", "--channels=1",
                "--latency-msec=60", file},
               env);
      std::this_thread::sleep_for(300ms);
    }
  });
  e2e::Launch launch;
  launch.sound = &server;
  e2e::App app(launch);
  const e2e::BurstRun run = e2e::play_twenty_bursts(app, program_recorder, path);
  done = true;
  plain.join();
  std::printf("%s, program (Audimark, whole ring drawn): %s\n", name, run.summary().c_str());
  for (const std::string& line : run.damaged) std::printf("  damaged: %s\n", line.c_str());

  std::this_thread::sleep_for(1s);
  const std::vector<float> recording = plain_recorder.read_from(0);
  const std::vector<e2e::StallWatch::Stall> stalls = watch.stalls();
  int damaged = 0, explained = 0;
  std::size_t from = 0;
  for (std::size_t i = 0; i < started.size(); ++i) {
    const e2e::BurstMatch m = e2e::match_burst(recording, burst, from);
    if (!m.placed) break;
    from = m.start + burst.size();
    if (m.problem.empty()) continue;
    ++damaged;
    // pacat asks for 60 ms, as the program does: the same latency.
    const e2e::Damage damage{plain_recorder.arrival_of(m.start + m.matching), 1e3 * m.damaged / 44100.0};
    const auto stall = e2e::explaining_stall(stalls, damage, path);
    if (stall) ++explained;
    std::printf("  plain client, burst %zu: %s%s\n", i + 1, m.problem.c_str(),
                stall ? "; a stall of the machine explains it" : "; no stall of the machine explains it");
  }
  plain_recorder.stop();
  std::printf("%s, plain client (pacat of the same burst, 60 ms): %zu bursts, %d damaged, %d of them at a stall; "
              "machine stalls over %.0f ms: %zu\n",
              name, started.size(), damaged, explained, e2e::StallWatch::NOTED_MS, stalls.size());
  server.pactl({"unload-module", module});
}

}  // namespace

int main() {
  compare_on(e2e::Servers::get().pulse(), "PulseAudio", e2e::PULSE_PATH);
  compare_on(e2e::Servers::get().pipewire(), "PipeWire through its PulseAudio service", e2e::PIPEWIRE_PULSE_PATH);
  return 0;
}
