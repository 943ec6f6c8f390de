// open_audio_output against the fake host: what it opens, every failure's
// text, and that a failure leaves nothing acquired.
#include <gtest/gtest.h>

#include <vector>

#include "fake_audio_host.h"
#include "tone/audio_output.h"

namespace audimark {
namespace {

using testing::FakeAudio;
using testing::FakeHost;

std::string open_error(FakeAudio& fake) {
  FakeHost host(fake);
  auto result = open_audio_output(host);
  if (auto* text = std::get_if<std::string>(&result)) return *text;
  return "(opened)";
}

TEST(OpenAudioOutput, ServedFormatsGetAStartedMonoStreamAndNoDeviceKept) {
  for (SampleFormat format : {SampleFormat::F32, SampleFormat::I16, SampleFormat::U16}) {
    SCOPED_TRACE(sample_format_name(format));
    FakeAudio fake;
    fake.defaults = DeviceDefaults{format, 44100};
    FakeHost host(fake);
    auto result = open_audio_output(host);
    ASSERT_TRUE(std::holds_alternative<AudioOutput>(result));
    EXPECT_EQ(fake.built_format, format);
    EXPECT_EQ(fake.built_config.channels, 1);
    EXPECT_EQ(fake.built_config.sample_rate_hz, 44100u);
    EXPECT_EQ(fake.built_config.buffer_frames, 256u);
    EXPECT_TRUE(fake.playing);
    EXPECT_EQ(fake.devices_alive, 0) << "the device handle is released after start";
    EXPECT_EQ(fake.streams_alive, 1);
    EXPECT_EQ(std::get<AudioOutput>(result).state.use_count(), 2) << "one for the app, one in the callback";
  }
}

TEST(OpenAudioOutput, EachFailureGivesItsTextAndReleasesEverything) {
  struct Case {
    const char* name;
    void (*setup)(FakeAudio&);
    std::string text;
  };
  const Case cases[] = {
      {"no device", [](FakeAudio& f) { f.has_device = false; }, "No default output device available"},
      {"configuration: device gone",
       [](FakeAudio& f) { f.defaults = AudioError{AudioErrorKind::DeviceNotAvailable, {}}; },
       "The requested device is no longer available. For example, it has been unplugged."},
      {"configuration: stream type",
       [](FakeAudio& f) { f.defaults = AudioError{AudioErrorKind::StreamTypeNotSupported, {}}; },
       "The requested stream type is not supported by the device."},
      {"build: configuration",
       [](FakeAudio& f) { f.build_error = AudioError{AudioErrorKind::StreamConfigNotSupported, {}}; },
       "The requested stream configuration is not supported by the device."},
      {"build: invalid argument",
       [](FakeAudio& f) { f.build_error = AudioError{AudioErrorKind::InvalidArgument, {}}; },
       "The requested device does not support this capability (invalid argument)"},
      {"build: stream id overflow",
       [](FakeAudio& f) { f.build_error = AudioError{AudioErrorKind::StreamIdOverflow, {}}; },
       "Adding a new stream ID would cause an overflow"},
      {"build: backend specific",
       [](FakeAudio& f) { f.build_error = AudioError{AudioErrorKind::BackendSpecific, "Connection refused"}; },
       "A backend-specific error has occurred: Connection refused"},
      {"start: device gone",
       [](FakeAudio& f) { f.play_error = AudioError{AudioErrorKind::PlayDeviceNotAvailable, {}}; },
       "the device associated with the stream is no longer available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAudio fake;
    c.setup(fake);
    EXPECT_EQ(open_error(fake), c.text);
    EXPECT_EQ(fake.devices_alive, 0);
    EXPECT_EQ(fake.streams_alive, 0);
    EXPECT_FALSE(fake.on_data) << "the callback and its state handle are gone";
  }
}

// No device is refused for its type: any other (or one the driver cannot
// name) gets an F32 stream, which the library converts without touching the
// rate.
TEST(OpenAudioOutput, EveryOtherDefaultFormatOpensAnF32StreamAtTheDevicesRate) {
  const DefaultFormat others[] = {
      SampleFormat::I8,  SampleFormat::I24, SampleFormat::I32,   SampleFormat::I64,    SampleFormat::U8,
      SampleFormat::U24, SampleFormat::U32, SampleFormat::U64,   SampleFormat::F64,    SampleFormat::DsdU8,
      SampleFormat::DsdU16, SampleFormat::DsdU32, std::nullopt,
  };
  for (const DefaultFormat& format : others) {
    SCOPED_TRACE(format ? sample_format_name(*format) : "cannot tell");
    FakeAudio fake;
    fake.defaults = DeviceDefaults{format, 48000};
    FakeHost host(fake);
    auto result = open_audio_output(host);
    ASSERT_TRUE(std::holds_alternative<AudioOutput>(result)) << std::get<std::string>(result);
    EXPECT_EQ(fake.built_format, SampleFormat::F32);
    EXPECT_EQ(fake.built_config.sample_rate_hz, 48000u);
    EXPECT_TRUE(fake.playing);
  }
}

// The stream asks for the device's own rate, never below 44.1 kHz (16 kHz
// needs more than 32 kHz), and the generator runs at what was granted.
TEST(OpenAudioOutput, TheStreamRunsAtTheDevicesRateAndTheBurstFollowsTheGrantedOne) {
  struct Case {
    std::uint32_t device_hz, granted_hz;  // granted 0: as asked
    std::uint32_t asked_hz, runs_hz;
    std::uint64_t burst, fade, release;
  };
  const Case cases[] = {
      {0, 0, 44100, 44100, 132300, 22050, 882},        // the driver cannot tell
      {16000, 0, 44100, 44100, 132300, 22050, 882},    // a headset's call mode
      {44100, 0, 44100, 44100, 132300, 22050, 882},
      {48000, 0, 48000, 48000, 144000, 24000, 960},
      {96000, 0, 96000, 96000, 288000, 48000, 1920},
      {192000, 0, 192000, 192000, 576000, 96000, 3840},
      {48000, 44100, 48000, 44100, 132300, 22050, 882},  // the library chose otherwise
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.device_hz) + " Hz device, granted " + std::to_string(c.granted_hz));
    FakeAudio fake;
    fake.defaults = DeviceDefaults{SampleFormat::F32, c.device_hz};
    fake.granted_rate_hz = c.granted_hz;
    FakeHost host(fake);
    auto output = std::get<AudioOutput>(open_audio_output(host));
    EXPECT_EQ(fake.built_config.sample_rate_hz, c.asked_hz);
    auto s = output.state->lock();
    EXPECT_EQ(s->sample_rate_hz, c.runs_hz);
    EXPECT_EQ(s->burst_samples, c.burst);
    EXPECT_EQ(s->fade_samples, c.fade);
    EXPECT_EQ(s->release_length, c.release);
  }
}

TEST(OpenAudioOutput, ABufferOfNSlotsAdvancesGeneratorAndHistoryByN) {
  for (std::size_t n : {1u, 37u, 256u, 1000u}) {
    SCOPED_TRACE(n);
    FakeAudio fake;
    FakeHost host(fake);
    auto output = std::get<AudioOutput>(open_audio_output(host));
    start_tone(*output.state, 16, 40);
    std::vector<float> buffer(n, 9.0f);
    fake.on_data(buffer.data(), buffer.size());
    auto s = output.state->lock();
    EXPECT_EQ(s->samples_left, TONE_SAMPLES - n);
    EXPECT_EQ(s->write_index, n);
    EXPECT_EQ(s->history[n - 1], buffer[n - 1]);
  }
}

TEST(OpenAudioOutput, StreamErrorsPrintOneLineEach) {
  FakeAudio fake;
  FakeHost host(fake);
  auto output = std::get<AudioOutput>(open_audio_output(host));
  ::testing::internal::CaptureStderr();
  fake.on_error(AudioError{AudioErrorKind::DeviceNotAvailable, {}});
  fake.on_error(AudioError{AudioErrorKind::BufferUnderrun, {}});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "audio stream error: The requested device is no longer available. For example, it has been unplugged.\n"
            "audio stream error: Buffer underrun/overrun occurred.\n");
  EXPECT_EQ(fake.streams_alive, 1) << "the stream is neither stopped nor rebuilt";
}

TEST(OpenAudioOutput, ClosingTheStreamReleasesTheLastStateHandle) {
  FakeAudio fake;
  FakeHost host(fake);
  auto output = std::get<AudioOutput>(open_audio_output(host));
  std::weak_ptr<SharedAudio> watch = output.state;
  output.state.reset();
  EXPECT_FALSE(watch.expired()) << "the callback still holds it";
  output.stream.reset();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace audimark
