// Micro-benchmarks of the hot paths: the generator and the audio callback,
// start_tone, the monitor's snapshot and a whole headless frame, and the
// generator beside SoX making the same burst. After the runs, each figure is
// printed against its budget.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "headless_imgui.h"
#include "gui/waveform_monitor.h"
#include "tone/audio_output.h"
#include "tone/audio_state.h"
#include "gui/tone_app.h"
#include "gui/scale.h"

extern char** environ;

namespace audimark {
namespace {

constexpr double BUFFER_US = 256.0 / 44100.0 * 1e6;  // 5 805 us

// Puts the generator at a point of the burst without clearing the ring.
void seek(SharedAudio& shared, std::uint64_t samples_left) {
  auto s = shared.lock();
  s->samples_left = samples_left;
  s->finished = samples_left == 0;
}

enum Stage : std::uint64_t { IDLE = 0, FADE = TONE_SAMPLES, PLATEAU = 110250 };

void BM_NextSample(benchmark::State& st) {
  const auto stage = static_cast<std::uint64_t>(st.range(0));
  const int per_round = stage == IDLE ? 22050 : stage == FADE ? 22050 : 88200;  // one whole stage
  SharedAudio shared;
  start_tone(shared, 16, 0);
  auto s = shared.lock();
  for (auto _ : st) {
    s->samples_left = stage;
    s->finished = stage == IDLE;
    for (int i = 0; i < per_round; ++i) benchmark::DoNotOptimize(s->next_sample());
  }
  st.SetItemsProcessed(st.iterations() * per_round);
  st.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(st.iterations() * per_round),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NextSample)->Arg(IDLE)->Arg(FADE)->Arg(PLATEAU)->ArgName("samples_left");

template <class Sample>
void BM_AudioBuffer(benchmark::State& st) {
  const auto stage = static_cast<std::uint64_t>(st.range(0));
  SharedAudio shared;
  start_tone(shared, 16, 0);
  std::vector<Sample> buffer(256);
  for (auto _ : st) {
    seek(shared, stage);
    on_audio_buffer(shared, std::span<Sample>(buffer));
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK_TEMPLATE(BM_AudioBuffer, float)->Arg(IDLE)->Arg(FADE)->Arg(PLATEAU)->ArgName("samples_left");
BENCHMARK_TEMPLATE(BM_AudioBuffer, std::int16_t)->Arg(IDLE)->Arg(FADE)->Arg(PLATEAU)->ArgName("samples_left");
BENCHMARK_TEMPLATE(BM_AudioBuffer, std::uint16_t)->Arg(IDLE)->Arg(FADE)->Arg(PLATEAU)->ArgName("samples_left");

// The costliest buffer: 256 frames of a burst in its fade-in while the one
// it replaced fades out under it, each in its own ear; on stereo and on a
// 7.1 output, whose six other channels carry zeros.
void BM_StereoBufferTwoVoices(benchmark::State& st) {
  const auto channels = static_cast<std::uint16_t>(st.range(0));
  SharedAudio shared;
  {
    auto s = shared.lock();
    s->channels = channels;
    s->restart_burst(1000, 0, Ear::Right);
  }
  std::vector<float> buffer(256u * channels);
  for (auto _ : st) {
    {
      auto s = shared.lock();
      s->samples_left = TONE_SAMPLES;
      s->finished = false;
      s->release = Release{Ear::Left, ToneShape::Burst, 1000, 1.0, 0.0, PLATEAU, s->release_length};
    }
    on_audio_buffer(shared, std::span<float>(buffer));
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_StereoBufferTwoVoices)->Arg(2)->Arg(8)->ArgName("channels");

void BM_StartTone(benchmark::State& st) {
  SharedAudio shared;
  for (auto _ : st) start_tone(shared, 16, 40);
}
BENCHMARK(BM_StartTone);

// The whole snapshot, of which all but reserving the copy runs under the lock.
void BM_Snapshot(benchmark::State& st) {
  const bool worst = st.range(0) != 0;
  SharedAudio shared;
  {
    auto s = shared.lock();
    s->window_seconds = 2.0;  // the whole ring
    std::fill(s->history.begin(), s->history.end(), worst ? 0.0f : 0.5f);
  }
  for (auto _ : st) benchmark::DoNotOptimize(take_monitor_snapshot(shared));
}
BENCHMARK(BM_Snapshot)->Arg(0)->Arg(1)->ArgName("silent_ring");

// One whole frame as the window runs it, with the full ring traced.
void BM_Frame(benchmark::State& st) {
  testing::HeadlessUi ui;
  ToneApp app(make_audio_state(), nullptr);
  start_tone(*app.state, 16, 0);
  {
    auto s = app.state->lock();
    s->window_seconds = 2.0;
    for (int i = 0; i < 40000; ++i) s->next_sample();
  }
  ui.frame(app);
  for (auto _ : st) ui.frame(app);  // NewFrame, the update, Render
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

// A whole 3-second burst from our generator...
void BM_BurstGenerator(benchmark::State& st) {
  SharedAudio shared;
  for (auto _ : st) {
    start_tone(shared, 16, 0);
    auto s = shared.lock();
    for (std::uint64_t i = 0; i < TONE_SAMPLES; ++i) benchmark::DoNotOptimize(s->next_sample());
  }
  st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(TONE_SAMPLES));
}
BENCHMARK(BM_BurstGenerator)->Unit(benchmark::kMillisecond);

// ...and from SoX, the command-line tool people use for a test tone: the same
// 3 s sine at 1000 Hz with half-second logarithmic fades, as raw floats.
void BM_BurstSox(benchmark::State& st) {
  const char* argv[] = {"sox", "-n", "-r", "44100", "-c", "1", "-b", "32", "-e", "float", "-t", "raw", "/dev/null",
                        "synth", "3", "sine", "1000", "fade", "l", "0.5", "3", "0.5", nullptr};
  for (auto _ : st) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sox", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      st.SkipWithError("sox is not installed");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
  st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(TONE_SAMPLES));
}
BENCHMARK(BM_BurstSox)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps every run's real time per iteration, in nanoseconds, by name.
class Recorder final : public benchmark::BenchmarkReporter {
 public:
  explicit Recorder(benchmark::BenchmarkReporter* display) : display_(display) {}
  bool ReportContext(const Context& context) override { return display_->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      ns[run.benchmark_name()] = run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                                 benchmark::GetTimeUnitMultiplier(run.time_unit);
    display_->ReportRuns(runs);
  }
  void Finalize() override { display_->Finalize(); }
  std::map<std::string, double> ns;

 private:
  benchmark::BenchmarkReporter* display_;
};

void print_budgets(const std::map<std::string, double>& ns, std::FILE* out) {
  auto get = [&](const std::string& name) {
    const auto it = ns.find(name);
    return it == ns.end() ? -1.0 : it->second;
  };
  std::fprintf(out, "\n%-44s %14s %14s %8s\n", "figure", "measured", "budget", "ratio");
  auto row = [&](const char* what, double value, double budget, const char* unit) {
    if (value < 0) return;
    std::fprintf(out, "%-44s %11.3f %-2s %11.3f %-2s %8.3f\n", what, value, unit, budget, unit, value / budget);
  };
  const char* stage_names[] = {"idle", "fade", "plateau"};
  const std::uint64_t stages[] = {IDLE, FADE, PLATEAU};
  for (int k = 0; k < 3; ++k) {
    const double per_round = k == 2 ? 88200 : 22050;
    const double t = get("BM_NextSample/samples_left:" + std::to_string(stages[k])) / per_round;
    std::fprintf(out, "%-44s %11.3f ns\n", (std::string("next_sample, ") + stage_names[k]).c_str(), t);
  }
  for (const char* type : {"float", "std::int16_t", "std::uint16_t"}) {
    for (int k = 0; k < 3; ++k) {
      const double us = get(std::string("BM_AudioBuffer<") + type + ">/samples_left:" + std::to_string(stages[k])) / 1e3;
      const double budget = (k == 1 ? 0.002 : 0.001) * BUFFER_US;
      row((std::string("256-slot buffer ") + type + ", " + stage_names[k]).c_str(), us, budget, "us");
    }
  }
  // Two voices, each with its own gain: twice the budget of one in its fade.
  row("256 stereo frames, two voices in fades", get("BM_StereoBufferTwoVoices/channels:2") / 1e3, 0.004 * BUFFER_US, "us");
  row("256 7.1 frames, two voices in fades", get("BM_StereoBufferTwoVoices/channels:8") / 1e3, 0.004 * BUFFER_US, "us");
  std::fprintf(out, "%-44s %11.3f us\n", "start_tone (clears 128 KiB)", get("BM_StartTone") / 1e3);
  row("snapshot, signal found at once", get("BM_Snapshot/silent_ring:0") / 1e3, 50, "us");
  row("snapshot, silent ring (whole scan)", get("BM_Snapshot/silent_ring:1") / 1e3, 50, "us");
  row("whole frame CPU, full ring", get("BM_Frame") / 1e6, 1.5, "ms");
  const double ours = get("BM_BurstGenerator") / static_cast<double>(TONE_SAMPLES);
  const double sox = get("BM_BurstSox/real_time") / static_cast<double>(TONE_SAMPLES);
  if (ours > 0 && sox > 0) {
    std::fprintf(out, "%-44s %11.3f ns\n", "burst, ours per sample", ours);
    std::fprintf(out, "%-44s %11.3f ns\n", "burst, SoX per sample (whole process)", sox);
    std::fprintf(out, "%-44s %11.2f x  (target >= 3)\n", "SoX time / our time", sox / ours);
  }
}

}  // namespace
}  // namespace audimark

int main(int argc, char** argv) {
  // --json: the runs as Google Benchmark's JSON on stdout, the budgets on stderr.
  bool json = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0)
      json = true;
    else
      args.push_back(argv[i]);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::ConsoleReporter console;
  benchmark::JSONReporter json_reporter;
  audimark::Recorder recorder(json ? static_cast<benchmark::BenchmarkReporter*>(&json_reporter) : &console);
  benchmark::RunSpecifiedBenchmarks(&recorder);
  audimark::print_budgets(recorder.ns, json ? stderr : stdout);
  benchmark::Shutdown();
  return 0;
}
