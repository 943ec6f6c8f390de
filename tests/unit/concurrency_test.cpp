// The audio callback's thread against everything the window's thread does
// to the shared state: bursts started from the columns, the monitor's
// snapshot, and the Time slider's read and store. Built with ThreadSanitizer
// too, where any unguarded access is reported.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "headless_imgui.h"
#include "gui/waveform_monitor.h"
#include "tone/audio_output.h"

namespace audimark {
namespace {

TEST(Concurrency, AudioThreadAgainstTheWindowsFrames) {
  testing::HeadlessUi ui({2800, 900});
  ToneApp app(make_audio_state(), nullptr);
  ui.frame(app);
  const auto sliders = ui.level_sliders();
  ASSERT_EQ(sliders.size(), FREQUENCY_COUNT);

  std::atomic<bool> stop{false};
  std::atomic<long> buffers{0};
  std::thread audio([&, shared = app.state] {
    std::vector<std::int16_t> buffer(256);
    while (!stop.load()) {
      on_audio_buffer(*shared, std::span<std::int16_t>(buffer));
      buffers.fetch_add(1);
      std::this_thread::yield();
    }
  });

  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  for (int f = 0; std::chrono::steady_clock::now() < end; ++f) {
    const auto& s = sliders[static_cast<std::size_t>(f) % FREQUENCY_COUNT];
    ui.frame(app, s.centre(), false, f % 2 ? 1.0f : -1.0f);  // a burst every frame
    const auto snap = take_monitor_snapshot(*app.state);
    ASSERT_TRUE(snap);
    ASSERT_GE(snap->samples.size(), 2u);
  }
  stop = true;
  audio.join();
  EXPECT_GT(buffers.load(), 100);
  auto state = app.state->lock();
  EXPECT_FALSE(state.failed());
  EXPECT_LT(state->write_index, HISTORY_LEN);
  EXPECT_LE(state->samples_left, TONE_SAMPLES);
}

}  // namespace
}  // namespace audimark
