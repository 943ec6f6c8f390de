// Our damage or the machine's: the twenty-burst run of the program (the
// whole ring drawn, on the server's own sink) while a plain client, pacat,
// plays the same 3 s burst twenty times from a file in one stream to a
// second sink, both recorded and compared sample for sample, with the
// machine's stalls noted. If the plain client loses samples at the same
// stalls, the damage is the machine's; if it does not, the program has work
// to do. On PulseAudio, then on PipeWire's PulseAudio service.
//
// Usage: audimark_plain_client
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
  // The program's own 500 Hz burst at -20 dB, twenty times with 0.3 s of
  // silence after each, as one file that pacat plays in one stream, as the
  // program plays its bursts in one stream. (A stream of its own per burst
  // loses up to 15 ms of its start on PulseAudio, which the program never
  // does: its stream runs from start to close.)
  const std::vector<float> burst = e2e::expected_burst(13, 20);
  const std::string file = server.runtime_dir + "/bursts.raw";
  {
    std::ofstream out(file, std::ios::binary);
    const std::vector<float> silence(44100 * 3 / 10, 0.0f);
    // Silence first too: what the stream loses as it starts is not a burst.
    out.write(reinterpret_cast<const char*>(silence.data()), static_cast<std::streamsize>(silence.size() * sizeof(float)));
    for (int i = 0; i < 20; ++i)
      for (const std::vector<float>* part : {&burst, &silence})
        out.write(reinterpret_cast<const char*>(part->data()), static_cast<std::streamsize>(part->size() * sizeof(float)));
  }

  e2e::Recorder program_recorder(server);
  e2e::Recorder plain_recorder(server, 44100, plain_sink);
  const e2e::StallWatch watch;
  std::thread plain([&] {
    e2e::Process pacat({"pacat", "-d", plain_sink, "--raw", "--format=float32le", "--rate=44100", "--channels=1",
                        "--latency-msec=60", file},
                       server.client_env(), {}, "/dev/null");
    pacat.wait(120s);
  });
  e2e::App app(e2e::launch_on(server));
  const e2e::BurstRun run = e2e::play_twenty_bursts(app, program_recorder, path);
  plain.join();
  std::printf("%s, program (Audimark, whole ring drawn): %s\n", name, run.summary().c_str());
  for (const std::string& line : run.damaged) std::printf("  damaged: %s\n", line.c_str());

  std::this_thread::sleep_for(1s);
  const std::vector<float> recording = plain_recorder.read_from(0);
  const std::vector<e2e::StallWatch::Stall> stalls = watch.stalls();
  int damaged = 0, explained = 0;
  std::size_t from = 0;
  int bursts = 0;
  for (int i = 0; i < 20; ++i) {
    const e2e::BurstMatch m = e2e::match_burst(recording, burst, from);
    if (!m.placed) break;
    ++bursts;
    from = m.end;
    if (m.problem.empty()) continue;
    ++damaged;
    // pacat asks for 60 ms, as the program does: the same latency.
    const e2e::Damage damage{plain_recorder.arrival_of(m.start + m.matching), 1e3 * m.damaged / 44100.0,
                             m.differences};
    const auto stall = damage.stretches == 1 ? e2e::explaining_stall(stalls, damage, path) : std::nullopt;
    if (stall) ++explained;
    std::printf("  plain client, burst %d: %s%s\n", i + 1, m.problem.c_str(),
                stall ? "; a stall of the machine explains it" : "; no stall of the machine explains it");
  }
  plain_recorder.stop();
  std::printf("%s, plain client (pacat of the same burst, 60 ms): %d bursts, %d damaged, %d of them at a stall; "
              "machine stalls over %.0f ms: %zu\n",
              name, bursts, damaged, explained, e2e::StallWatch::NOTED_MS, stalls.size());
  server.pactl({"unload-module", module});
}

}  // namespace

int main() {
  compare_on(e2e::Servers::get().pulse(), "PulseAudio", e2e::PULSE_PATH);
  compare_on(e2e::Servers::get().pipewire(), "PipeWire through its PulseAudio service", e2e::PIPEWIRE_PULSE_PATH);
  return 0;
}
