// The Windows program, as its zip ships it, under Wine on the harness's own X
// and PulseAudio servers: WASAPI through Wine's winepulse to the null sink.
#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <csignal>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "burst.h"
#include "platform/wasapi_buffer.h"
#include "harness.h"
#include "twenty_bursts.h"
#include "window_parts.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// MinGW's sin and pow may round the last bit of a double differently from
// glibc's, which the test's own generator uses; after the conversion to
// float a sample can then differ by an ulp or two. A millionth of the
// burst's envelope at that sample allows that and nothing else: a dropout or
// a shifted sample differs by the order of the sample itself.
constexpr float MINGW_TOLERANCE = 1e-6f;

// WASAPI's buffer kept full, which the server behind Wine then holds (the
// 300 ms Wine is given below cap that queue; the program's writes do not
// reach it), then the recorder's 20 ms; Wine's 10 ms period. SDL tops the
// buffer up whenever a period has room, so a stall must first outlast all
// of it but that period.
constexpr PathTiming WINE_PATH{audimark::WASAPI_BUFFER_MSEC + 20.0, 10.0, audimark::WASAPI_BUFFER_MSEC - 10.0};

// A private Wine prefix and the unpacked zip, for the whole test run.
class Wine {
 public:
  static Wine& get() {
    static Wine wine;
    return wine;
  }
  ~Wine() {
    if (!prefix_.empty()) run({"wineserver", "-k"}, env());
    fs::remove_all(prefix_);
    fs::remove_all(unpacked_);
  }
  bool ready() const { return ready_; }
  const std::string& exe() const { return exe_; }
  // The plain client of the same SDL2.dll, beside the program; empty where
  // the Windows build has none.
  const std::string& plain_client() const { return plain_client_; }
  const std::string& unpacked() const { return unpacked_; }
  std::map<std::string, std::string> env(std::map<std::string, std::string> extra = {}) const {
    extra["WINEPREFIX"] = prefix_;
    if (!extra.count("WINEDEBUG")) extra["WINEDEBUG"] = "-all";
    // No Mono or Gecko installer dialog waiting for a click that never comes.
    if (!extra.count("WINEDLLOVERRIDES")) extra["WINEDLLOVERRIDES"] = "mscoree,mshtml=";
    return extra;
  }
  // PULSE_LATENCY_MSEC here is read by Wine's PulseAudio bridge, not by the
  // program (which never sets it on Windows): 300 ms stand in for the sound
  // card's own buffer behind WASAPI. Wine otherwise lets the server hold
  // about 30 ms, and its bridge's timer thread (time-critical, which Wine
  // maps to a nice value only where the nice limit allows) then lets that
  // queue run dry on a busy machine even with WASAPI's buffer full
  // (measured: DISABLED_TwentyBurstsWithTheWholeRingDrawnAreReported).
  // `wines_own` leaves it out.
  Launch launch(std::map<std::string, std::string> extra = {}, bool wines_own = false) const {
    if (!wines_own && !extra.count("PULSE_LATENCY_MSEC")) extra["PULSE_LATENCY_MSEC"] = "300";
    Launch launch;

    launch.argv = {"wine", exe_};
    launch.env = env(std::move(extra));
    launch.window_by_title = true;
    return launch;
  }

 private:
  Wine() {
    if (!fs::exists(AUDIMARK_WINDOWS_ZIP)) return;
    unpacked_ = make_temp_dir("audimark-e2e-windows");
    run({"unzip", "-q", AUDIMARK_WINDOWS_ZIP, "-d", unpacked_});
    exe_ = unpacked_ + "/audimark-windows-x86_64/audimark.exe";
    if (fs::exists(AUDIMARK_WINDOWS_PLAIN_CLIENT)) {
      plain_client_ = unpacked_ + "/audimark-windows-x86_64/plain_audio_client.exe";
      fs::copy_file(AUDIMARK_WINDOWS_PLAIN_CLIENT, plain_client_);
    }
    prefix_ = make_temp_dir("audimark-e2e-wineprefix");
    // A prefix made ahead (make test makes one while the other suites run)
    // is copied: making one takes about 20 s.
    const char* made = std::getenv("AUDIMARK_E2E_WINE_PREFIX");
    if (made != nullptr && fs::exists(std::string(made) + "/system.reg")) {
      std::error_code error;
      fs::copy(made, prefix_, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
      ready_ = !error && fs::exists(exe_);
      return;
    }
    auto environment = Servers::get().pulse().client_env();
    for (const auto& [k, v] : env()) environment[k] = v;
    Process boot({"wineboot", "-i"}, environment);
    ready_ = boot.wait(std::chrono::seconds(180)).value_or(-1) == 0 && fs::exists(exe_);
  }
  std::string prefix_, unpacked_, exe_, plain_client_;
  bool ready_ = false;
};

#define REQUIRE_WINE()                                                                  \
  if (!Wine::get().ready()) GTEST_FAIL() << "no Windows build at " AUDIMARK_WINDOWS_ZIP \
                                             " or Wine did not start (make windows builds it)"

// The subsystem field of a PE executable's optional header.
int pe_subsystem(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::uint32_t pe = 0;
  in.seekg(0x3C);
  in.read(reinterpret_cast<char*>(&pe), 4);
  std::uint16_t subsystem = 0;
  in.seekg(pe + 4 + 20 + 68);  // signature, file header, then the optional header's field
  in.read(reinterpret_cast<char*>(&subsystem), 2);
  return in ? subsystem : -1;
}

std::vector<std::string> zip_entries() {
  std::vector<std::string> names;
  std::istringstream lines(run({"unzip", "-Z1", AUDIMARK_WINDOWS_ZIP}));
  for (std::string line; std::getline(lines, line);) names.push_back(line);
  return names;
}

TEST(Windows, TheZipHoldsAConsoleProgramSdlAndTheLicences) {
  REQUIRE_WINE();
  const auto names = zip_entries();
  for (const char* wanted : {"audimark-windows-x86_64/audimark.exe", "audimark-windows-x86_64/SDL2.dll",
                             "audimark-windows-x86_64/licenses/Audimark.txt", "audimark-windows-x86_64/licenses/SDL2.txt",
                             "audimark-windows-x86_64/licenses/SDL2-changes.patch", "audimark-windows-x86_64/licenses/Dear-ImGui.txt",
                             "audimark-windows-x86_64/licenses/DejaVu-fonts.txt"})
    EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
  EXPECT_EQ(pe_subsystem(Wine::get().exe()), 3) << "IMAGE_SUBSYSTEM_WINDOWS_CUI: its Error lines reach a console";
  // SDL2 as the program counts on it: one that never reads the hint would
  // refill 10 ms at a time while the program takes 100 ms as held.
  std::ifstream dll(Wine::get().unpacked() + "/audimark-windows-x86_64/SDL2.dll", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(dll)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find(audimark::WASAPI_BUFFER_HINT), std::string::npos) << "SDL2.dll without our change";
}

TEST(Windows, StartsSilentWithOneStreamAndClosesWithStatusZero) {
  REQUIRE_WINE();
  Recorder recorder;
  App app(Wine::get().launch());
  ASSERT_TRUE(app.window(60s)) << app.standard_error();
  EXPECT_EQ(app.title(), "Audimark by Brightfern & Quillmoor");
  EXPECT_EQ(app.size(), std::make_pair(1280 * 9 / 10, 1024 * 9 / 10)) << "as large as 90 % of the screen allows";
  std::string streams;
  EXPECT_TRUE(eventually([&] {
    streams = Servers::get().pulse().pactl({"list", "short", "sink-inputs"});
    return !streams.empty();
  }, 10s));
  EXPECT_EQ(std::count(streams.begin(), streams.end(), '\n'), 1) << streams;
  std::this_thread::sleep_for(1500ms);
  app.request_close();
  EXPECT_EQ(app.wait_exit(20s), 0);
  const std::vector<float> recording = recorder.stop();
  EXPECT_GT(recording.size(), 44100u);
  EXPECT_TRUE(std::all_of(recording.begin(), recording.end(), [](float s) { return s == 0.0f; }));
}

// The length the program asks for reaches WASAPI, and the hint at 0 gives
// SDL's own: Wine traces what Initialize is given, in units of 100 ns.
TEST(Windows, WasapiIsGivenTheProgramsBufferLength) {
  REQUIRE_WINE();
  struct Case {
    const char* hint;
    std::string duration;
  };
  char ours[24];
  std::snprintf(ours, sizeof ours, "%lx", static_cast<unsigned long>(audimark::WASAPI_BUFFER_MSEC) * 10000ul);
  for (const Case& c : {Case{nullptr, ours}, Case{"0", "0"}}) {
    SCOPED_TRACE(c.hint == nullptr ? "the program's own" : c.hint);
    std::map<std::string, std::string> extra{{"WINEDEBUG", "trace+pulse"}};
    if (c.hint != nullptr) extra[audimark::WASAPI_BUFFER_HINT] = c.hint;
    App app(Wine::get().launch(extra));
    ASSERT_TRUE(app.window(60s)) << app.standard_error();
    EXPECT_TRUE(eventually([&] { return !Servers::get().pulse().pactl({"list", "short", "sink-inputs"}).empty(); }, 10s));
    app.request_close();
    EXPECT_EQ(app.wait_exit(20s), 0);
    // "trace:pulse:AudioClient_Initialize (client)->(mode, flags, duration, period, ..."
    std::istringstream log(app.standard_error());
    std::vector<std::string> durations;
    for (std::string line; std::getline(log, line);) {
      const std::size_t call = line.find("AudioClient_Initialize (");
      const std::size_t args = line.find(")->(", call);
      if (call == std::string::npos || args == std::string::npos) continue;
      std::istringstream fields(line.substr(args + 4));
      std::string mode, flags, duration;
      std::getline(fields, mode, ',');
      std::getline(fields, flags, ',');
      std::getline(fields, duration, ',');
      durations.push_back(duration.substr(duration.find_first_not_of(' ')));
    }
    EXPECT_EQ(durations, std::vector<std::string>{c.duration});
  }
}

// The plain client's bursts as one file: the 500 Hz burst at -20 dB twenty
// times, each followed by 0.5 s of silence, after 1 s of it.
std::string plain_bursts_file(const std::vector<float>& burst) {
  const std::string file = Wine::get().unpacked() + "/bursts.raw";
  std::ofstream out(file, std::ios::binary);
  const std::vector<float> lead(44100, 0.0f), gap(22050, 0.0f);
  auto put = [&](const std::vector<float>& v) {
    out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(float)));
  };
  put(lead);
  for (int i = 0; i < 20; ++i) {
    put(burst);
    put(gap);
  }
  return file;
}

// The plain client's bursts that have arrived whole or damaged in a
// recording still going on: one line per damaged burst, each with its
// damage as the recorder heard it.
struct PlainRun {
  int found = 0;
  std::vector<std::string> damaged;
  std::vector<Damage> damages;
};
PlainRun plain_bursts_in(const Recorder& recorder, const std::vector<float>& burst) {
  PlainRun run;
  const std::vector<float> recording = recorder.read_from(0);
  std::size_t from = 0;
  for (int i = 0; i < 20; ++i) {
    const BurstMatch m = match_burst(recording, burst, from);
    // The burst still arriving says nothing yet.
    if (!m.placed || m.cut_short) break;
    ++run.found;
    from = m.end;
    if (m.problem.empty()) continue;
    run.damages.push_back({recorder.arrival_of(m.start + m.matching), 1e3 * static_cast<double>(m.damaged) / 44100.0,
                           m.differences});
    run.damaged.push_back("burst " + std::to_string(i + 1) + ": " + m.problem);
  }
  return run;
}

// Moves the plain client's stream, the one not in `before` (what `pactl
// list short sink-inputs` said before it started), onto `sink`, within its
// first second of silence.
void move_new_stream(const SoundServer& server, const std::string& before, const std::string& sink) {
  std::string moved;
  const bool found = eventually([&] {
    std::istringstream lines(server.pactl({"list", "short", "sink-inputs"}));
    for (std::string line; std::getline(lines, line);)
      if (before.find(line) == std::string::npos) moved = line.substr(0, line.find('\t'));
    return !moved.empty();
  }, 60s);
  // Left where it is, it would play into the program's recording.
  if (!found) throw std::runtime_error("the plain client's stream never appeared");
  server.pactl({"move-sink-input", moved, sink});
}

// Whether two damaged stretches, as their recorders heard them on one
// server, overlap within `slack_ms`.
bool overlap(const Damage& a, const Damage& b, double slack_ms) {
  using ms = std::chrono::duration<double, std::milli>;
  const double b_from = ms(b.from - a.from).count();
  return b_from <= a.ms + slack_ms && b_from + b.ms >= -slack_ms;
}

// At the sink's own rate, as on Linux: WASAPI's mix format follows the
// sink, and SDL is told the rate instead of converting to it.
TEST(Windows, AWheelNotchPlaysTheExactBurstAtTheSinksOwnRate) {
  REQUIRE_WINE();
  for (std::uint32_t rate : {44100u, 48000u}) {
    SCOPED_TRACE(rate);
    SoundServer& pulse = Servers::get().pulse();
    std::optional<DefaultSink> sink;
    if (rate != 44100) sink.emplace(pulse, "audimark_e2e_wine_" + std::to_string(rate), rate);
    Recorder recorder(pulse, rate, sink ? sink->name : std::string());
    const StallWatch watch;
    App app(Wine::get().launch());
    ASSERT_TRUE(app.window(60s)) << app.standard_error();
    const std::vector<Box> grabs = start_500_hz_at_39(app);
    ASSERT_FALSE(grabs.empty()) << app.title();
    std::this_thread::sleep_for(3500ms);
    int level = 39;
    Excuses excuses;
    Listener listener{"Windows under Wine", WINE_PATH, watch, recorder, MINGW_TOLERANCE};
    expect_exact(listener, app, grabs[K500], level, "a wheel notch", excuses);
    app.request_close();
    EXPECT_EQ(app.wait_exit(20s), 0);
    recorder.stop();
  }
}

// One ear, as on Linux: the burst exact in front-left, exact silence in
// every other channel, on a stereo output and on a 5.1 one.
TEST(Windows, ALeftBurstArrivesInTheLeftChannelAlone) {
  REQUIRE_WINE();
  struct Layout {
    int channels;
    const char* map;
  };
  for (const Layout& l : {Layout{2, "front-left,front-right"},
                          Layout{6, "front-left,front-right,rear-left,rear-right,front-center,lfe"}}) {
    SCOPED_TRACE(l.channels);
    SoundServer& pulse = Servers::get().pulse();
    const DefaultSink sink(pulse, "audimark_e2e_wine_" + std::to_string(l.channels) + "ch", 44100, "float32le",
                           l.channels, l.map);
    Recorder recorder(pulse, 44100, sink.name, l.channels, l.map);
    const StallWatch watch;
    App app(Wine::get().launch());
    ASSERT_TRUE(app.window(60s)) << app.standard_error();
    focus(app);
    tap(app, {"l"});
    const std::vector<Box> grabs = wait_for_level_grabs(app, K500 + 1);
    ASSERT_GT(grabs.size(), K500);
    EXPECT_TRUE(wheel_over(app, grabs[K500], 4, "Audimark - 500 Hz @ -39 dB (left ear)")) << app.title();
    std::this_thread::sleep_for(3500ms);
    int level = 39;
    Excuses excuses;
    Listener listener{"Windows under Wine", WINE_PATH, watch, recorder, MINGW_TOLERANCE, " (left ear)"};
    const std::optional<BurstMatch> exact = expect_exact(listener, app, grabs[K500], level, "a left-ear burst", excuses);
    app.request_close();
    EXPECT_EQ(app.wait_exit(20s), 0);
    ASSERT_TRUE(exact);
    // Every channel, from a little before the exact burst on.
    const std::vector<float> frames = recorder.stop();
    const std::size_t from = (exact->start - std::min<std::size_t>(exact->start, 100)) * l.channels;
    expect_in_their_ears({frames.begin() + static_cast<std::ptrdiff_t>(from), frames.end()},
                         {{K500, level, audimark::Ear::Left}}, 44100, MINGW_TOLERANCE,
                         static_cast<std::size_t>(l.channels));
  }
}

// The default output moves from 44.1 to 48 kHz. Wine's WASAPI moves the
// stream with it, but goes on reporting the mix format it read at start, so
// the program, which asks once a second, sees no change to follow and the
// server converts the rate: the next burst arrives whole on the new output,
// at its frequency and level, not sample for sample. (Windows itself
// reports the new endpoint's format; that cannot be run here.)
TEST(Windows, AfterAMoveOfTheDefaultTheNextBurstArrivesWholeOnTheNewOutput) {
  REQUIRE_WINE();
  SoundServer& pulse = Servers::get().pulse();
  const std::string other = "audimark_e2e_wine_48k";
  const std::string module = pulse.add_sink(other, 48000);
  App app(Wine::get().launch());
  ASSERT_TRUE(app.window(60s)) << app.standard_error();
  const std::vector<Box> grabs = start_500_hz_at_39(app);
  ASSERT_FALSE(grabs.empty()) << app.title();
  std::this_thread::sleep_for(1000ms);
  pulse.pactl({"set-default-sink", other});
  std::this_thread::sleep_for(3000ms);
  {
    Recorder recorder(pulse, 48000, other);
    EXPECT_TRUE(wheel_over(app, grabs[K500], 4, "Audimark - 500 Hz @ -38 dB")) << app.title();
    std::this_thread::sleep_for(3500ms);
    const std::vector<float> recording = recorder.stop();
    const BurstShape shape = shape_of(recording, 48000, std::pow(10.0, -38.0 / 20.0));
    ASSERT_TRUE(shape.found);
    EXPECT_NEAR(shape.seconds, 3.0, 0.003);
    EXPECT_NEAR(shape.frequency_hz, 500.0, 1.0);
    EXPECT_NEAR(shape.level_db, 0.0, 0.1);
    std::printf("[ figures  ] Windows under Wine, after a move to 48 kHz: %.4f s, %.2f Hz, %+.3f dB; %s\n",
                shape.seconds, shape.frequency_hz, shape.level_db,
                match_burst(recording, expected_burst(K500, 38, 48000), 0, MINGW_TOLERANCE).problem.empty()
                    ? "sample for sample"
                    : "converted by the server");
  }
  pulse.pactl({"set-default-sink", pulse.sink});
  app.request_close();
  EXPECT_EQ(app.wait_exit(20s), 0);
  pulse.pactl({"unload-module", module});
}

TEST(Windows, NoAudioDriverIsNoDefaultOutputDevice) {
  REQUIRE_WINE();
  App app(Wine::get().launch({{"WINEDLLOVERRIDES", "mscoree,mshtml=;winepulse.drv=d;winealsa.drv=d;wineoss.drv=d"}}));
  EXPECT_EQ(app.wait_exit(60s), 1);
  // A console program's line break on Windows.
  EXPECT_EQ(app.standard_error(), "Error: No default output device available\r\n");
}

// What WASAPI under Wine makes of the sound server dying: the loss is
// reported, and the window must go on answering and close normally. Whether
// it then says that nothing plays depends on Wine: its WASAPI may open a
// new stream with no server behind it and call that success, which the
// program cannot tell from sound going out (on Linux the notice is tested).
TEST(Windows, SoundServerDyingIsReportedAndTheWindowGoesOnAnswering) {
  REQUIRE_WINE();
  App app(Wine::get().launch());
  ASSERT_TRUE(app.window(60s)) << app.standard_error();
  const std::vector<Box> grabs = start_500_hz_at_39(app);
  ASSERT_FALSE(grabs.empty()) << app.title();
  Servers::get().pulse().kill();
  const std::string lost =
      "audio stream error: The requested device is no longer available. For example, it has been unplugged.\r\n";
  EXPECT_TRUE(eventually([&] { return app.standard_error() == lost; }, 10s)) << app.standard_error();
  app.click(4);
  EXPECT_TRUE(eventually([&] {
    return app.title() == "Audimark - nothing playing: no sound output" || app.title() == "Audimark - 500 Hz @ -38 dB";
  })) << app.title();
  std::printf("[ figures  ] Windows under Wine, sound server killed: title \"%s\", notice %s\n", app.title().c_str(),
              shows_no_output_notice(app.capture()) ? "shown" : "not shown");
  app.request_close();
  EXPECT_EQ(app.wait_exit(20s), 0);
  Servers::get().pulse().start();
}

// How often the server saw a stream run dry since `before` of its log
// lines, where it was asked to log that (log_underflows).
std::string underflows_line(const SoundServer& server, std::size_t before) {
  if (!log_underflows) return "server underflows not logged";
  return "server underflows " + std::to_string(server.underflows_since(before));
}

std::string load_line() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return "load " + one + "/" + five;
}

// The reliability run under Wine, for `make bench` (disabled in `make
// test`): no excuses, and every setting that decides whether the server's
// queue behind Wine runs dry: 300 ms on Wine's side (see Wine::launch) or
// Wine's own, each with WASAPI's buffer kept full and with SDL's own refill
// (the hint at 0) beside it, with the server's count of underflows.
TEST(Windows, DISABLED_TwentyBurstsWithTheWholeRingDrawnAreReported) {
  REQUIRE_WINE();
  SoundServer& pulse = Servers::get().pulse();
  struct Setting {
    bool wines_own;
    bool sdls_own;
    const char* name;
  };
  for (const Setting& setting : {Setting{false, false, "300 ms on Wine's side, WASAPI's buffer kept full"},
                                 Setting{false, true, "300 ms on Wine's side, SDL's own WASAPI refill"},
                                 Setting{true, false, "Wine's own buffering, WASAPI's buffer kept full"},
                                 Setting{true, true, "Wine's own buffering, SDL's own WASAPI refill"}}) {
    const std::size_t underflows_before = pulse.underflows().size();
    Recorder recorder;
    std::map<std::string, std::string> extra;
    if (setting.sdls_own) extra[audimark::WASAPI_BUFFER_HINT] = "0";
    App app(Wine::get().launch(extra, setting.wines_own));
    ASSERT_TRUE(app.window(60s)) << app.standard_error();
    const BurstRun run = play_twenty_bursts(app, recorder, WINE_PATH, MINGW_TOLERANCE, /*excuses=*/0);
    EXPECT_EQ(run.failure, "");
    std::printf("[ figures  ] Windows under Wine, %s: %s; %s; %s\n", setting.name, run.summary().c_str(),
                underflows_line(pulse, underflows_before).c_str(), load_line().c_str());
    for (const std::string& burst : run.damaged) std::printf("[ figures  ]   damaged: %s\n", burst.c_str());
  }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

std::string stalls_line(const StallWatch& watch) {
  double longest = 0.0;
  const auto stalls = watch.stalls();
  for (const auto& s : stalls) longest = std::max(longest, s.ms);
  char line[120];
  std::snprintf(line, sizeof line, "machine stalls over %.0f ms: %zu, longest %.0f ms", StallWatch::NOTED_MS,
                stalls.size(), longest);
  return line;
}

// Where Wine's stretches of 77 to 101 ms come from, for `make bench`
// (disabled in `make test`). With 150 and then 300 ms on Wine's side: a
// plain client of the same SDL2.dll (no window, the same 500 Hz burst from
// a file, twenty times in one stream) alone; the same client beside the
// program drawing the whole ring, each on a sink of its own, with every
// damaged burst of the program set against the client's at the same
// moments; and the program at the 0.1 s window, drawing almost nothing.
// Nothing is excused: these are figures.
TEST(Windows, DISABLED_WhereWinesGapsComeFrom) {
  REQUIRE_WINE();
  ASSERT_FALSE(Wine::get().plain_client().empty()) << "no plain client at " AUDIMARK_WINDOWS_PLAIN_CLIENT;
  SoundServer& pulse = Servers::get().pulse();
  const std::vector<float> burst = expected_burst(K500, 20);
  const std::string file = "Z:" + plain_bursts_file(burst);
  for (const char* wines : {"150", "300"}) {
    auto client_env = [&] {
      auto env = pulse.client_env();
      for (const auto& [k, v] : Wine::get().env({{"PULSE_LATENCY_MSEC", wines}})) env[k] = v;
      return env;
    };
    {
      const StallWatch watch;
      Recorder recorder(pulse);
      Process client({"wine", Wine::get().plain_client(), file}, client_env());
      EXPECT_EQ(client.wait(150s), 0);
      const PlainRun plain = plain_bursts_in(recorder, burst);
      std::printf("[ figures  ] Wine, %s ms on its side, the plain client alone: %d bursts, %zu damaged; %s; %s\n", wines,
                  plain.found, plain.damaged.size(), stalls_line(watch).c_str(), load_line().c_str());
      for (const std::string& line : plain.damaged) std::printf("[ figures  ]   damaged: %s\n", line.c_str());
      recorder.stop();
    }
    {
      const std::string plain_sink = "audimark_plain";
      const std::string module = pulse.add_sink(plain_sink);
      const StallWatch watch;
      Recorder plain_recorder(pulse, 44100, plain_sink);
      Recorder recorder(pulse);
      const std::string before = pulse.pactl({"list", "short", "sink-inputs"});
      Process client({"wine", Wine::get().plain_client(), file}, client_env());
      move_new_stream(pulse, before, plain_sink);
      App app(Wine::get().launch({{"PULSE_LATENCY_MSEC", wines}}));
      ASSERT_TRUE(app.window(60s)) << app.standard_error();
      const BurstRun run = play_twenty_bursts(app, recorder, WINE_PATH, MINGW_TOLERANCE, /*excuses=*/0);
      client.wait(150s);
      const PlainRun plain = plain_bursts_in(plain_recorder, burst);
      std::printf("[ figures  ] Wine, %s ms on its side, beside each other: the program (whole ring) %s; the plain "
                  "client %d bursts, %zu damaged; %s\n", wines, run.summary().c_str(), plain.found, plain.damaged.size(),
                  load_line().c_str());
      for (std::size_t i = 0; i < run.damages.size(); ++i) {
        const bool shared = std::any_of(plain.damages.begin(), plain.damages.end(),
                                        [&](const Damage& d) { return overlap(run.damages[i], d, 50.0); });
        std::printf("[ figures  ]   the program's: %s; %s\n", run.damaged[i].c_str(),
                    shared ? "the plain client was damaged at the same moment" : "the plain client was not");
      }
      for (const std::string& line : plain.damaged) std::printf("[ figures  ]   the plain client's: %s\n", line.c_str());
      plain_recorder.stop();
      pulse.pactl({"unload-module", module});
    }
    {
      Recorder recorder(pulse);
      App app(Wine::get().launch({{"PULSE_LATENCY_MSEC", wines}}));
      ASSERT_TRUE(app.window(60s)) << app.standard_error();
      const BurstRun run = play_twenty_bursts(app, recorder, WINE_PATH, MINGW_TOLERANCE, /*excuses=*/0, /*whole_ring=*/false);
      std::printf("[ figures  ] Wine, %s ms on its side, the program at the 0.1 s window: %s; %s\n", wines,
                  run.summary().c_str(), load_line().c_str());
      for (const std::string& line : run.damaged) std::printf("[ figures  ]   damaged: %s\n", line.c_str());
    }
  }
}

}  // namespace
}  // namespace e2e
