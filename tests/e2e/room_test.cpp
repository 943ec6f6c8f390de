// The guided check listening to the room: a second null sink's monitor is
// the default source, 1.2 s of noise goes into it every 4 to 8 s, and a
// listener process (threshold 32 dB, Space 0.4 s after a tone it hears)
// runs a one-channel check up to 8000 Hz. Every tone that met noise is
// played again at its frequency and level, and the result is still right.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gui/tone_app.h"
#include "harness.h"
#include "window_parts.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t BLOCK = 441;          // frames the listener looks at in one go (10 ms)
constexpr double TONE_ENDS_AFTER_S = 0.5;   // silence that ends a tone
constexpr double NOISE_SECONDS = 1.2;
constexpr double NOISE_DB = -10.0;          // as a sine's mean square
constexpr double MET_NOISE_SECONDS = 0.3;   // a tone that met this much noise must come again
constexpr int THRESHOLD_DB = 32;

// A stretch of sound in a recording, in frames.
struct Sound {
  std::size_t from = 0, to = 0;
  float peak = 0.0f;
  int sign_changes = 0;
};

// Stretches of sound, each ended by TONE_ENDS_AFTER_S of digital silence,
// taken in as the recording grows.
struct Sounds {
  std::vector<Sound> list;
  std::size_t at = 0, last = 0;
  float before = 0.0f;
  void take(const std::vector<float>& fresh, std::uint32_t rate_hz) {
    for (const float x : fresh) {
      const std::size_t k = at++;
      const float previous = before;
      before = x;
      if (x == 0.0f) continue;
      if (list.empty() || k - last > TONE_ENDS_AFTER_S * rate_hz) list.push_back({k, k});
      Sound& s = list.back();
      if (previous != 0.0f && (previous < 0.0f) != (x < 0.0f)) ++s.sign_changes;
      s.peak = std::max(s.peak, std::fabs(x));
      s.to = last = k + 1;
    }
  }
};

// When each sample of a recording reached the sink, on the test's clock:
// its count since the first, from the soonest any sample arrived. The
// monitor hands samples over in bunches and may lag for a while; neither
// moves a sample later than it was. A sample lost on the way would move
// those after it earlier.
struct SampleClock {
  std::uint32_t rate_hz;
  double soonest = std::numeric_limits<double>::infinity();  // arrival less the samples' time, in seconds
  void arrived(std::size_t samples, Clock::time_point now) {
    const double at = std::chrono::duration<double>(now.time_since_epoch()).count();
    soonest = std::min(soonest, at - static_cast<double>(samples) / rate_hz);
  }
  double time_of(std::size_t k) const { return soonest + static_cast<double>(k) / rate_hz; }
};

int frequency_of(const Sound& s, std::uint32_t rate_hz) {
  const double hz = s.sign_changes / 2.0 / (static_cast<double>(s.to - s.from) / rate_hz);
  int best = 125;
  for (const int f : {125, 250, 500, 1000, 2000, 4000, 8000})
    if (std::fabs(std::log2(hz / f)) < std::fabs(std::log2(hz / best))) best = f;
  return best;
}

int level_of(const Sound& s) { return static_cast<int>(std::lround(-20.0 * std::log10(s.peak))); }

// 1.2 s of Gaussian noise at NOISE_DB, as raw floats in a file for pacat.
std::string noise_file(const std::string& dir) {
  std::mt19937 random(11);
  std::normal_distribution<float> gauss(0.0f, static_cast<float>(std::pow(10.0, NOISE_DB / 20.0) / std::sqrt(2.0)));
  std::vector<float> noise(static_cast<std::size_t>(NOISE_SECONDS * 44100));
  for (float& x : noise) x = std::clamp(gauss(random), -1.0f, 1.0f);
  const std::string path = dir + "/noise.raw";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(noise.data()),
                                              static_cast<std::streamsize>(noise.size() * sizeof(float)));
  return path;
}

std::string table_cell(const std::string& table, int hz) {
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream cells(line);
    std::vector<std::string> cell;
    for (std::string c; std::getline(cells, c, '\t');) cell.push_back(c);
    if (cell.size() == 4 && cell[0] == std::to_string(hz)) return cell[static_cast<std::size_t>(audimark::Ear::Both) + 1];
  }
  return "";
}

// The room's sink made the default source for as long as it lives.
class DefaultSource {
 public:
  explicit DefaultSource(const SoundServer& server, const std::string& sink) : server_(server) {
    before_ = server.pactl({"get-default-source"});
    while (!before_.empty() && before_.back() == '\n') before_.pop_back();
    module_ = server.add_sink(sink);
    while (!module_.empty() && module_.back() == '\n') module_.pop_back();
    server.pactl({"set-default-source", sink + ".monitor"});
  }
  ~DefaultSource() {
    server_.pactl({"set-default-source", before_});
    server_.pactl({"unload-module", module_});
  }

 private:
  const SoundServer& server_;
  std::string before_, module_;
};

TEST(Room, EveryToneThatMetNoiseIsPlayedAgainAtItsFrequencyAndLevel) {
  SoundServer& pulse = Servers::get().pulse();
  const std::string room = "audimark_e2e_room";
  const DefaultSource source(pulse, room);
  const std::string noise = noise_file(pulse.runtime_dir);
  Recorder output(pulse), heard_room(pulse, 44100, room);
  App app;
  focus(app);
  ASSERT_TRUE(tap(app, {"g"}, "Audimark - guided check, both ears")) << app.title();

  std::mt19937 random(5);
  std::uniform_real_distribution<double> every(4.0, 8.0);
  std::vector<std::unique_ptr<Process>> noises;
  auto next_noise = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(every(random)));
  const auto started = Clock::now();
  Sounds tones, bursts;
  SampleClock out_clock{44100}, room_clock{44100};
  std::size_t judged = 0;
  bool reached_8000 = false, past_8000 = false;
  auto press_at = Clock::time_point::max();
  auto last_tone = Clock::now();
  int went_on = 0;
  while (!past_8000 && Clock::now() - started < 600s) {
    std::this_thread::sleep_for(10ms);
    if (Clock::now() >= next_noise) {
      noises.push_back(std::make_unique<Process>(
          std::vector<std::string>{"pacat", "--device=" + room, "--format=float32le", "--rate=44100", "--channels=1",
                                   "--raw", "--latency-msec=20", noise},
          pulse.client_env()));
      next_noise = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(every(random)));
    }
    if (Clock::now() >= press_at) {
      app.xdotool({"key", "space"});
      press_at = Clock::time_point::max();
    }
    const std::size_t before = tones.list.size();
    tones.take(output.read_from(tones.at), 44100);
    const auto out_read = Clock::now();
    bursts.take(heard_room.read_from(bursts.at), 44100);
    // A sink just made may hand its first samples over early or late.
    if (out_read - started > 2s) {
      out_clock.arrived(tones.at, out_read);
      room_clock.arrived(bursts.at, Clock::now());
    }
    // A room too loud for too long pauses the check: the listener goes on.
    if (tones.list.size() != before) last_tone = Clock::now();
    if (Clock::now() - last_tone > 12s) {
      app.xdotool({"key", "Return"});
      ++went_on;
      last_tone = Clock::now();
    }
    // Each tone judged once its first 50 ms of plateau are in.
    for (; judged < tones.list.size(); ++judged) {
      const Sound& t = tones.list[judged];
      if (t.to - t.from < 5 * BLOCK) break;
      const int hz = frequency_of(t, 44100);
      reached_8000 |= hz == 8000;
      past_8000 = reached_8000 && hz != 8000;
      if (!past_8000 && t.peak >= std::pow(10.0, -(THRESHOLD_DB + 0.5) / 20.0)) press_at = Clock::now() + 400ms;
    }
  }
  EXPECT_TRUE(past_8000) << "the check got to 8000 Hz and beyond within 10 min";
  ASSERT_TRUE(tap(app, {"Escape"}, audimark::APP_TITLE));
  const std::string table = copy_table(app);

  tones.take(output.read_from(tones.at), 44100);
  out_clock.arrived(tones.at, Clock::now());
  bursts.take(heard_room.read_from(bursts.at), 44100);
  room_clock.arrived(bursts.at, Clock::now());
  auto out_time = [&](std::size_t k) { return out_clock.time_of(k); };
  auto room_time = [&](std::size_t k) { return room_clock.time_of(k); };
  // Reckoned back from their ends instead, the two would differ by this.
  const double ends_differ = (out_clock.time_of(tones.at) - room_clock.time_of(bursts.at)) * 1e3;
  const double first = tones.list.empty() ? 0.0 : out_time(tones.list[0].from);
  auto span = [&](double from, double to) {
    char text[48];
    std::snprintf(text, sizeof text, "%.2f-%.2f", from - first, to - first);
    return std::string(text);
  };
  int met = 0;
  std::string seen;
  for (std::size_t i = 0; i < tones.list.size(); ++i) {
    const Sound& t = tones.list[i];
    double overlap = 0.0;
    for (const Sound& b : bursts.list)
      overlap += std::max(0.0, std::min(out_time(t.to), room_time(b.to)) - std::max(out_time(t.from), room_time(b.from)));
    const int hz = frequency_of(t, 44100);
    seen += std::to_string(hz) + "@" + std::to_string(level_of(t)) + (overlap > 0 ? "~" + std::to_string(overlap).substr(0, 4) : "") + " ";
    if (overlap < MET_NOISE_SECONDS || hz > 8000) continue;
    if (i + 1 == tones.list.size()) continue;  // stopped before it could come again
    ++met;
    // Where it lay among the noises, in seconds from the first tone, for a closer look.
    std::string when = "tone " + std::to_string(i) + " met " + std::to_string(overlap) + " s of noise: the tone " +
                       span(out_time(t.from), out_time(t.to)) + ", the next " +
                       span(out_time(tones.list[i + 1].from), out_time(tones.list[i + 1].to)) + ", noises";
    for (const Sound& b : bursts.list)
      if (std::fabs(room_time(b.from) - out_time(t.from)) < 8.0) when += " " + span(room_time(b.from), room_time(b.to));
    EXPECT_EQ(frequency_of(tones.list[i + 1], 44100), hz) << when;
    EXPECT_NEAR(20.0 * std::log10(tones.list[i + 1].peak / t.peak), 0.0, 0.1) << when;
  }
  std::printf("[ figures  ] %zu tones, %zu noises, %d met at least %.1f s of noise, %d pauses gone on from: %s\n",
              tones.list.size(), bursts.list.size(), met, MET_NOISE_SECONDS, went_on, seen.c_str());
  std::printf("[ figures  ] the recordings' ends lay %.0f ms apart on the samples' clock\n", ends_differ);
  EXPECT_GE(met, 2);
  EXPECT_EQ(table_cell(table, 1000), "-30") << table;
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.standard_error(), "");
}

}  // namespace
}  // namespace e2e
