// Outputs that run at other rates and sample types than 44.1 kHz float: the
// stream runs at the output's own rate, so the burst arrives exactly as
// generated at that rate, and no sample type stops the program.
#include <gtest/gtest.h>

#include <cmath>

#include "burst.h"
#include "harness.h"
#include "stall_watch.h"
#include "twenty_bursts.h"
#include "window_parts.h"

namespace e2e {
namespace {

std::string spec(const char* format, std::uint32_t rate) {
  return std::string(format) + " 1ch " + std::to_string(rate) + "Hz";
}

// The 500 Hz burst of one wheel notch (-39 dB), recorded at the sink's rate.
// The program closes once the recording holds the burst and 0.3 s after
// it: a close drops what the server still holds of the stream, so a close
// timed from the title would cut a burst that reached the sink late.
std::vector<float> one_notch(const SoundServer& server, const DefaultSink& sink, const Launch& launch,
                             std::vector<std::string>* specs = nullptr) {
  Recorder recorder(server, sink.rate_hz, sink.name);
  App app(launch);
  if (start_500_hz_at_39(app).empty()) return {};
  const auto titled = std::chrono::steady_clock::now();
  if (specs) *specs = stream_specs(server, app.process().pid());
  std::optional<std::size_t> first;
  std::size_t have = 0;
  const bool whole = eventually([&] {
    const std::vector<float> fresh = recorder.read_from(have);
    if (const auto k = first ? std::nullopt : first_sound(fresh, 0)) first = have + *k;
    have += fresh.size();
    return first && have >= *first + 33 * sink.rate_hz / 10;
  }, 10s);
  EXPECT_TRUE(whole) << "the recording held no whole burst within 10 s";
  if (first)
    std::printf("[ figures  ] %s: the burst's first sound reached the sink %lld ms after the test saw its title\n", sink.name.c_str(),
                static_cast<long long>((recorder.arrival_of(*first) - titled) / 1ms));
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.standard_error(), "");
  return recorder.stop();
}

TEST(DeviceRates, AWheelNotchArrivesSampleForSampleAtTheSinksOwnRate) {
  SoundServer& pulse = Servers::get().pulse();
  for (std::uint32_t rate : {22050u, 44100u, 48000u, 96000u}) {
    SCOPED_TRACE(rate);
    const DefaultSink sink(pulse, "audimark_e2e_" + std::to_string(rate), rate);
    Launch launch;
    std::vector<std::string> specs;
    const std::vector<float> recording = one_notch(pulse, sink, launch, &specs);
    EXPECT_EQ(specs, std::vector<std::string>{spec("float32le", rate)}) << "no conversion by the server";
    EXPECT_EQ(match_burst(recording, expected_burst(K500, 39, rate)).problem, "");
  }
}

// Whatever type the sink takes, the program starts and the burst plays: I16
// sinks get an I16 stream, every other type F32. Converting the type is the
// server's; the rate is the sink's own.
TEST(DeviceRates, SinksOfEverySampleTypeStartAndPlayTheBurst) {
  struct Case {
    const char* sink_format;
    const char* stream_format;
    double seconds_tolerance;
    double level_tolerance_db;
  };
  // u8 carries a -39 dB tone in one or two steps of 1/128, and its fades
  // start where the first step is reached: there only that it plays whole
  // is checked.
  const Case cases[] = {{"u8", "float32le", 0.1, 4.0},         {"s16le", "s16le", 0.003, 0.1},
                        {"s24le", "float32le", 0.003, 0.1},     {"s24-32le", "float32le", 0.003, 0.1},
                        {"s32le", "float32le", 0.003, 0.1},     {"float32le", "float32le", 0.003, 0.1}};
  SoundServer& pulse = Servers::get().pulse();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sink_format);
    const DefaultSink sink(pulse, std::string("audimark_e2e_") + c.sink_format, 48000, c.sink_format);
    std::vector<std::string> specs;
    const StallWatch watch;
    const std::vector<float> recording = one_notch(pulse, sink, Launch{}, &specs);
    EXPECT_EQ(specs, std::vector<std::string>{spec(c.stream_format, 48000)});
    const BurstShape shape = shape_of(recording, 48000, std::pow(10.0, -39.0 / 20.0));
    ASSERT_TRUE(shape.found);
    EXPECT_NEAR(shape.seconds, 3.0, c.seconds_tolerance);
    // Nothing is excused: the machine's stalls go with a failure, for a closer look.
    if (std::abs(shape.seconds - 3.0) > c.seconds_tolerance) {
      keep_damaged(recording, 48000, 1, std::string("the burst on ") + c.sink_format);
      print_stalls(watch.stalls());
    }
    EXPECT_NEAR(shape.frequency_hz, 500.0, 1.0);
    EXPECT_NEAR(shape.level_db, 0.0, c.level_tolerance_db);
  }
}

// PipeWire as a desktop runs it, its graph at 48 kHz. Through its PulseAudio
// service SDL learns the rate and the burst arrives exact; SDL's own
// PipeWire driver cannot tell the rate, so its 44.1 kHz stream is converted
// by PipeWire: the burst then arrives whole, at its frequency and level.
TEST(DeviceRates, PipeWireAtItsDefault48kHzPlaysTheBurstOnBothPaths) {
  PipeWireServer desktop(Servers::get().display, /*session_manager=*/true, /*graph_rate_hz=*/0);
  const DefaultSink sink(desktop, "audimark_e2e_48k", 48000);
  {
    SCOPED_TRACE("through PipeWire's PulseAudio service");
    const std::vector<float> recording = one_notch(desktop, sink, launch_on(desktop));
    EXPECT_EQ(match_burst(recording, expected_burst(K500, 39, 48000)).problem, "");
  }
  {
    SCOPED_TRACE("through SDL's PipeWire driver");
    Launch launch = launch_on(desktop);
    launch.env["SDL_AUDIODRIVER"] = "pipewire";
    const BurstShape shape = shape_of(one_notch(desktop, sink, launch), 48000, std::pow(10.0, -39.0 / 20.0));
    ASSERT_TRUE(shape.found);
    EXPECT_NEAR(shape.seconds, 3.0, 0.003);
    EXPECT_NEAR(shape.frequency_hz, 500.0, 1.0);
    EXPECT_NEAR(shape.level_db, 0.0, 0.1);
    std::printf("[ figures  ] SDL's PipeWire driver on a 48 kHz graph: %.4f s, %.2f Hz, %+.3f dB\n", shape.seconds,
                shape.frequency_hz, shape.level_db);
  }
}

}  // namespace
}  // namespace e2e
