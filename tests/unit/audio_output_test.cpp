// The audio output against the fake host: what it opens, every failure's
// text, that a failure leaves nothing acquired, and what it does when the
// stream fails or the output changes at a chosen moment.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "fake_audio_host.h"
#include "tone/audio_output.h"

namespace audimark {
namespace {

using testing::FakeAudio;
using testing::FakeHost;

// Gives the failure text, or "(opened)", which matches no expected text, so a case that opens by
// mistake fails with a readable difference. The text is copied out before the locals go, result
// first and then the host, so by the time a caller looks at the fake, whatever the attempt
// acquired should have been given back.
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
    // An assertion that stops the test, because std::get further down throws when the variant
    // holds the error text instead.
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<AudioOutput>>(result));
    EXPECT_EQ(fake.built_format, format);
    EXPECT_EQ(fake.built_config.channels, 1);
    EXPECT_EQ(fake.built_config.sample_rate_hz, 44100u);
    EXPECT_EQ(fake.built_config.buffer_frames, 256u);
    EXPECT_TRUE(fake.playing);
    EXPECT_EQ(fake.devices_alive, 0) << "the device handle is released after start";
    EXPECT_EQ(fake.streams_alive, 1);
    // The count of two leaves no room for a temporary: state() has to hand back a reference, since
    // a returned copy would be a third owner while the count is read.
    EXPECT_EQ(std::get<std::unique_ptr<AudioOutput>>(result)->state().use_count(), 2)
        << "one for the output, one in the callback";
  }
}

// The cases follow the steps of opening: finding a device, reading its configuration, building the
// stream, starting it. The later the step fails, the more there is to give back, so a start
// failure is the one that must also drop a stream already built.
TEST(OpenAudioOutput, EachFailureGivesItsTextAndReleasesEverything) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; each one changes a
    // fresh fake before the host is made, so no case inherits another's failure.
    void (*setup)(FakeAudio&);
    std::string text;
  };
  const Case cases[] = {
      {"no device", [](FakeAudio& f) { f.has_device = false; }, "No default output device available"},
      {"configuration: device gone",
       [](FakeAudio& f) { f.defaults = AudioError{AudioErrorKind::DeviceNotAvailable, {}}; },
       "The requested device is no longer available. For example, it has been unplugged."},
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
    // These counts are read after open_error has destroyed its result and host, while the fake
    // lives on, so anything above zero was left behind.
    EXPECT_EQ(fake.devices_alive, 0);
    EXPECT_EQ(fake.streams_alive, 0);
    EXPECT_FALSE(fake.on_data) << "the callback and its state handle are gone";
  }
}

// No device is refused for its type: any other (or one the driver cannot
// name) gets an F32 stream, which the library converts without touching the
// rate.
TEST(OpenAudioOutput, EveryOtherDefaultFormatOpensAnF32StreamAtTheDevicesRate) {
  // The default-constructed value is empty, which is why the trace line tests it before
  // dereferencing it.
  for (const DefaultFormat& format : {DefaultFormat(SampleFormat::F32), DefaultFormat()}) {
    SCOPED_TRACE(format ? sample_format_name(*format) : "none of ours, or cannot tell");
    FakeAudio fake;
    fake.defaults = DeviceDefaults{format, 48000};
    FakeHost host(fake);
    auto result = open_audio_output(host);
    // The streamed std::get runs only when the assertion fails, and then the variant does hold the
    // text; evaluated on success it would throw.
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<AudioOutput>>(result)) << std::get<std::string>(result);
    EXPECT_EQ(fake.built_format, SampleFormat::F32);
    EXPECT_EQ(fake.built_config.sample_rate_hz, 48000u);
    EXPECT_TRUE(fake.playing);
  }
}

// The stream asks for the device's own rate, whatever it is, and the
// generator runs at what was granted.
TEST(OpenAudioOutput, TheStreamRunsAtTheDevicesRateAndTheBurstFollowsTheGrantedOne) {
  // The last three columns are lengths in samples at runs_hz, not at asked_hz: 3 seconds, half a
  // second and 20 ms. At 16000 Hz that is 48000, 8000 and 320. In the last row 48000 is asked but
  // 44100 granted, so the burst is 132300 and not 144000. A device rate of 0 falls back to asking
  // for 44100.
  struct Case {
    std::uint32_t device_hz, granted_hz;  // granted 0: as asked
    std::uint32_t asked_hz, runs_hz;
    std::uint64_t burst, fade, release;
  };
  const Case cases[] = {
      {0, 0, 44100, 44100, 132300, 22050, 882},        // the driver cannot tell
      {16000, 0, 16000, 16000, 48000, 8000, 320},      // a headset's call mode
      {22050, 0, 22050, 22050, 66150, 11025, 441},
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
    auto output = std::get<std::unique_ptr<AudioOutput>>(open_audio_output(host));
    EXPECT_EQ(fake.built_config.sample_rate_hz, c.asked_hz);
    // Declared after the output, so it is destroyed first and the lock is released before the
    // output and its state go away.
    auto s = output->state()->lock();
    EXPECT_EQ(s->sample_rate_hz, c.runs_hz);
    EXPECT_EQ(s->burst_samples, c.burst);
    EXPECT_EQ(s->fade_samples, c.fade);
    EXPECT_EQ(s->release_length, c.release);
  }
}

TEST(OpenAudioOutput, ABufferOfNSlotsAdvancesGeneratorAndHistoryByN) {
  // The sizes cover a single slot, an odd count, the 256 frames the stream asks for, and a buffer
  // larger than that, so the callback cannot rely on the size it requested.
  for (std::size_t n : {1u, 37u, 256u, 1000u}) {
    SCOPED_TRACE(n);
    FakeAudio fake;
    FakeHost host(fake);
    auto output = std::get<std::unique_ptr<AudioOutput>>(open_audio_output(host));
    start_tone(*output->state(), 16, 40);
    // The 9.0 fill lies outside the -1 to 1 range of float audio, so a last slot the callback
    // failed to write would not match the history.
    std::vector<float> buffer(n, 9.0f);
    fake.on_data(buffer.data(), buffer.size());
    auto s = output->state()->lock();
    // For n = 37, 37 samples are gone from the burst, the next history slot is 37, and slot 36
    // holds the last value played.
    EXPECT_EQ(s->samples_left, TONE_SAMPLES - n);
    EXPECT_EQ(s->write_index, n);
    EXPECT_EQ(s->history[n - 1], buffer[n - 1]);
  }
}

// A failed stream is said once on standard error and in the output's
// problem, closed, and what played is dropped; the next change of output
// opens a stream again.
TEST(OpenAudioOutput, AFailedStreamIsReportedOnceClosedAndReopenedWhenTheOutputChanges) {
  FakeAudio fake;
  FakeHost host(fake);
  auto output = std::get<std::unique_ptr<AudioOutput>>(open_audio_output(host));
  start_tone(*output->state(), 16, 40);
  ::testing::internal::CaptureStderr();
  fake.on_error(AudioErrorKind::DeviceNotAvailable);
  fake.on_error(AudioErrorKind::DeviceNotAvailable);  // a late second report
  // Both reports arrive before the first follow(), which handles them together and returns true
  // because something changed; the second call finds nothing new and returns false. The captured
  // text must then be exactly one line.
  EXPECT_TRUE(output->follow());
  EXPECT_FALSE(output->follow());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "audio stream error: The requested device is no longer available. For example, it has been unplugged.\n");
  EXPECT_FALSE(output->playing());
  EXPECT_EQ(output->problem(), "The requested device is no longer available. For example, it has been unplugged.");
  EXPECT_EQ(fake.streams_alive, 0);
  EXPECT_TRUE(output->state()->lock()->finished);

  // The change is noticed but the reopening fails. follow() still returns true, and the new reason
  // replaces the old one in problem(); the later success has to clear it.
  fake.has_device = false;
  fake.changed = true;
  EXPECT_TRUE(output->follow());
  EXPECT_EQ(output->problem(), "No default output device available");
  fake.has_device = true;
  fake.changed = true;
  EXPECT_TRUE(output->follow());
  EXPECT_TRUE(output->playing());
  EXPECT_EQ(output->problem(), "");
  // Four calls of follow() but two changes of output, and the rescans match the changes.
  EXPECT_EQ(fake.rescans, 2);
}

// A changed output gets a stream of its own rate and channels, and the
// burst that was sounding fades out on the old stream first.
TEST(OpenAudioOutput, AChangedOutputGetsItsOwnRateAndChannelsAfterTheBurstFadesOut) {
  FakeAudio fake;
  fake.defaults = DeviceDefaults{SampleFormat::F32, 44100, 2};
  fake.in_flight = 100;
  FakeHost host(fake);
  auto output = std::get<std::unique_ptr<AudioOutput>>(open_audio_output(host));
  start_tone(*output->state(), 16, 0);
  // The old stream's audio thread goes on pulling while the output waits.
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> pulled{0};
  // A copy taken before follow(), which closes this stream and opens another: fake.on_data changes
  // with them, and reading it from the audio thread meanwhile would be a data race.
  DataCallback old_stream = fake.on_data;
  std::thread audio([&] {
    // Two channels of 64 frames, so each pull adds 64 to the count and not 128: pulled is in
    // frames, like the lengths it is compared with.
    std::vector<float> buffer(2 * 64);
    while (!stop) {
      old_stream(buffer.data(), buffer.size());
      pulled += 64;
      // 64 frames last about 1.45 ms at 44100 Hz, so a 200 microsecond pause lets the fade run
      // faster than real time and keeps the test short.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  fake.defaults = DeviceDefaults{SampleFormat::I16, 48000, 1};
  fake.changed = true;
  EXPECT_TRUE(output->follow());
  // The thread uses these locals by reference and must be joined before they go; destroying a
  // joinable std::thread ends the program. That is why nothing between its start and the join may
  // leave the test early.
  stop = true;
  audio.join();
  // A fade of 882 frames at this rate plus the 100 in flight makes 982, which takes at least 16
  // pulls of 64. Only a lower bound can be checked, as the thread may pull a little more before it
  // stops.
  EXPECT_GE(pulled.load(), release_samples(44100) + 100) << "the fade-out and what the stream held played out first";
  EXPECT_EQ(fake.built_config.sample_rate_hz, 48000u);
  EXPECT_EQ(fake.built_config.channels, 1);
  EXPECT_EQ(fake.built_format, SampleFormat::I16);
  EXPECT_EQ(fake.streams_alive, 1);
  auto s = output->state()->lock();
  EXPECT_EQ(s->sample_rate_hz, 48000u);
  EXPECT_EQ(s->channels, 1);
  // The old burst is not carried over to the new stream.
  EXPECT_TRUE(s->finished);
}

// Closing waits only while something sounds: a burst fades out and what the
// stream holds plays out; silence closes at once.
TEST(OpenAudioOutput, ClosingWaitsForTheFadeOnlyWhileABurstSounds) {
  for (const bool sounding : {false, true}) {
    SCOPED_TRACE(sounding ? "during a burst" : "silent");
    FakeAudio fake;
    fake.in_flight = 4410;
    FakeHost host(fake);
    auto output = std::get<std::unique_ptr<AudioOutput>>(open_audio_output(host));
    std::vector<float> buffer(4410);
    if (sounding) {
      start_tone(*output->state(), 4, 0);
      // One buffer is pulled before the close, so the burst is already under way; the audio thread
      // starts after this, so the shared buffer has one user at a time.
      fake.on_data(buffer.data(), buffer.size());
    }
    DataCallback stream = fake.on_data;
    std::atomic<bool> stop{false};
    std::thread audio([&] {
      while (!stop) {
        // The close depends on these pulls to move the fade and the silence after it forward. In
        // mono, ten silent pulls of 441 make up the 4410 frames in flight.
        stream(buffer.data(), 441);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    const auto before = std::chrono::steady_clock::now();
    output->close();
    const auto took = std::chrono::steady_clock::now() - before;
    stop = true;
    audio.join();
    EXPECT_EQ(fake.streams_alive, 0);
    // The sounding case checks the silent frames pulled instead of the time, which varies with the
    // machine's load; the silent case has only the time to go by. The state can still be read here
    // because the output keeps its handle after close().
    if (sounding)
      EXPECT_GE(output->state()->lock()->quiet_frames, 4410u) << "closed before the fade reached the device";
    else
      EXPECT_LT(took, AudioOutput::CLOSE_WAIT) << "nothing sounded, yet the close waited it out";
  }
}

TEST(OpenAudioOutput, ClosingTheOutputReleasesTheLastStateHandle) {
  FakeAudio fake;
  FakeHost host(fake);
  auto output = std::get<std::unique_ptr<AudioOutput>>(open_audio_output(host));
  // A weak pointer adds no owner, so it expires only if both the output's handle and the
  // callback's are gone. The fake outlives the output, so a callback left behind in it would keep
  // the state alive and show up here.
  std::weak_ptr<SharedAudio> watch = output->state();
  output.reset();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace audimark
