// A stand-in audio host for the cases a real device cannot produce on
// demand: any default format or rate, a granted rate other than the one
// asked, build or start failures, device loss or a changed output at a
// chosen moment. It counts what is alive so tests can see leaks.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <variant>

#include "tone/audio_output.h"

namespace audimark::testing {

struct FakeAudio {
  bool has_device = true;
  AudioResult<DeviceDefaults> defaults = DeviceDefaults{SampleFormat::F32, 0};
  std::uint32_t granted_rate_hz = 0;  // 0: the rate asked for
  std::optional<AudioError> build_error;
  std::optional<AudioError> play_error;
  std::uint64_t in_flight = 0;  // frames a stream holds past its callback
  double device_latency_seconds = 0.0;  // what the device adds after that
  bool changed = false;         // the next output_changed() answer
  int rescans = 0;

  // What the fake saw and what is still alive.
  int devices_alive = 0;
  int streams_alive = 0;
  bool playing = false;
  std::optional<SampleFormat> built_format;
  StreamConfig built_config;
  DataCallback on_data;  // of the live stream
  ErrorCallback on_error;
};

class FakeStream final : public AudioStream {
 public:
  FakeStream(FakeAudio& fake, DataCallback on_data, ErrorCallback on_error, std::uint32_t rate_hz,
             std::uint16_t channels)
      : fake_(fake), rate_hz_(rate_hz), channels_(channels) {
    ++fake_.streams_alive;
    fake_.on_data = std::move(on_data);
    fake_.on_error = std::move(on_error);
  }
  ~FakeStream() override {
    --fake_.streams_alive;
    fake_.on_data = nullptr;
    fake_.on_error = nullptr;
    fake_.playing = false;
  }
  std::uint32_t sample_rate_hz() const override { return rate_hz_; }
  std::uint16_t channels() const override { return channels_; }
  std::uint64_t frames_in_flight() const override { return fake_.in_flight; }
  std::optional<AudioError> play() override {
    if (fake_.play_error) return fake_.play_error;
    fake_.playing = true;
    return std::nullopt;
  }

 private:
  FakeAudio& fake_;
  std::uint32_t rate_hz_;
  std::uint16_t channels_;
};

class FakeDevice final : public AudioDevice {
 public:
  explicit FakeDevice(FakeAudio& fake) : fake_(fake) { ++fake_.devices_alive; }
  ~FakeDevice() override { --fake_.devices_alive; }
  AudioResult<DeviceDefaults> default_output_config() override { return fake_.defaults; }
  AudioResult<std::unique_ptr<AudioStream>> build_output_stream(SampleFormat format, const StreamConfig& config,
                                                                DataCallback on_data,
                                                                ErrorCallback on_error) override {
    if (fake_.build_error) return *fake_.build_error;
    fake_.built_format = format;
    fake_.built_config = config;
    const std::uint32_t rate = fake_.granted_rate_hz != 0 ? fake_.granted_rate_hz : config.sample_rate_hz;
    return std::unique_ptr<AudioStream>(
        std::make_unique<FakeStream>(fake_, std::move(on_data), std::move(on_error), rate, config.channels));
  }

 private:
  FakeAudio& fake_;
};

class FakeHost final : public AudioHost {
 public:
  explicit FakeHost(FakeAudio& fake) : fake_(fake) {}
  std::unique_ptr<AudioDevice> default_output_device() override {
    if (!fake_.has_device) return nullptr;
    return std::make_unique<FakeDevice>(fake_);
  }
  bool output_changed(bool) override { return std::exchange(fake_.changed, false); }
  double device_latency_seconds() override { return fake_.device_latency_seconds; }
  void rescan() override {
    EXPECT_EQ(fake_.streams_alive, 0) << "rescanned with a stream open";
    ++fake_.rescans;
  }

 private:
  FakeAudio& fake_;
};

}  // namespace audimark::testing
