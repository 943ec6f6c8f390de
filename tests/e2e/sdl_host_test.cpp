// The SDL host against a real PulseAudio server, in this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "burst.h"
#include "harness.h"
#include "platform/sdl_audio_host.h"
#include "stall_watch.h"
#include "twenty_bursts.h"
#include "window_parts.h"

namespace e2e {
namespace {

// SDL's format codes, as its audio header defines them.
// Only the types the program makes have a name; every other gets F32.
TEST(SdlAudioHost, FormatCodesOtherThanOursAreNone) {
  const std::pair<std::uint16_t, audimark::DefaultFormat> cases[] = {
      {0x8120, audimark::SampleFormat::F32},  // AUDIO_F32LSB
      {0x8010, audimark::SampleFormat::I16},  // AUDIO_S16LSB
      {0x0010, audimark::SampleFormat::U16},  // AUDIO_U16LSB
      {0x8020, std::nullopt},                 // AUDIO_S32LSB
      {0x0008, std::nullopt},                 // AUDIO_U8
      {0x0000, std::nullopt},                 // what the PulseAudio driver reports for a 24-bit sink
      {0x8018, std::nullopt},                 // a code SDL does not define
  };
  for (const auto& [code, format] : cases) EXPECT_EQ(audimark::format_from_sdl(code), format) << code;
}

// A 3 s burst through the host, in this process, from an output just
// opened: exact, and silence after it. Damage that a measured stall of the
// machine explains plays it once more from an output opened anew, which
// must then arrive exact, with silence between the two.
TEST(SdlAudioHost, PlaysABurstToTheServerWithoutAGap) {
  const std::string home = make_temp_dir("audimark-e2e-host-home");
  for (const auto& [k, v] : Servers::get().pulse().client_env()) setenv(k.c_str(), v.c_str(), 1);
  setenv("HOME", home.c_str(), 1);

  Recorder recorder;
  const StallWatch watch;
  const Listener listener{"the SDL host on PulseAudio", PULSE_PATH, watch, recorder};
  Excuses excuses;
  const std::vector<float> burst = expected_burst(20, 6);  // 2500 Hz at -6 dB
  BurstMatch m;
  std::optional<std::size_t> excused_end;  // just past the burst excused, in the recording
  for (int played = 1;; ++played) {
    {
      audimark::SdlAudioHost host;
      auto opened = audimark::open_audio_output(host);
      ASSERT_TRUE(std::holds_alternative<std::unique_ptr<audimark::AudioOutput>>(opened))
          << std::get<std::string>(opened);
      auto& output = *std::get<std::unique_ptr<audimark::AudioOutput>>(opened);
      std::this_thread::sleep_for(300ms);
      const std::size_t before = recorder.read_from(0).size();
      const auto started = std::chrono::steady_clock::now();
      audimark::start_tone(*output.state(), 20, 6);
      // The audio path alone: the server's buffer plus the recorder's 20 ms.
      double heard_ms = -1;
      while (heard_ms < 0 && std::chrono::steady_clock::now() - started < 2s) {
        const auto fresh = recorder.read_from(before);
        if (std::any_of(fresh.begin(), fresh.end(), [](float s) { return s != 0.0f; }))
          heard_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        else
          std::this_thread::sleep_for(1ms);
      }
      std::printf("[ figures  ] start_tone to the first sample at the server: %.1f ms\n", heard_ms);
      std::this_thread::sleep_until(started + 3500ms);
      eventually([&] {
        m = match_burst(recorder.read_from(0), burst, before);
        return m.placed && !m.cut_short;
      }, 3s);
    }
    if (excused_end && m.placed) {
      const std::vector<float> between = recorder.read_from(*excused_end);
      EXPECT_TRUE(std::all_of(between.begin(), between.begin() + static_cast<std::ptrdiff_t>(
                                                                 std::min(between.size(), m.start - *excused_end)),
                              [](float s) { return s == 0.0f; }))
          << "silence between the excused burst and the next";
    }
    if (m.problem.empty()) break;
    const std::string where = "burst " + std::to_string(played);
    if (m.cut_short || !excused(listener, m, where.c_str(), excuses)) {
      keep_damaged(recorder, "the SDL host's burst");
      ADD_FAILURE() << where << ": " << m.problem;
      print_stalls(watch.stalls());
      break;
    }
    excused_end = m.end;
  }
  const std::vector<float> recording = recorder.stop();
  if (m.problem.empty()) {
    for (std::size_t i = m.end; i < recording.size(); ++i)
      ASSERT_EQ(recording[i], 0.0f) << "silence after the burst, sample " << i;
  }
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace e2e
