// The audio output: one stream with 256-frame buffers on the default output
// device, in the device's own rate, channel count and (where it is I16, U16
// or F32) sample type, so that nothing on the way resamples or remixes the
// tone; any other type gets F32, which the server converts losslessly. Where
// the driver cannot tell the rate the stream runs at 44.1 kHz and the server
// converts. The stream follows the default output when it changes, and says
// so when no sound goes out.
//
// AudioOutput lives on the main thread. on_audio_buffer runs on the audio
// library's thread, once per device buffer; a stream's error callback runs
// on whatever thread the library reports errors from, and only marks the
// stream failed. The library is reached through AudioHost, so tests can
// stand in for it.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "tone/audio_state.h"

namespace audimark {

inline constexpr std::uint32_t REQUESTED_BUFFER_FRAMES = 256;  // about 5.8 ms

// The stream types the program makes. A device of any other type gets F32.
enum class SampleFormat { I16, U16, F32 };

const char* sample_format_name(SampleFormat format);

enum class AudioErrorKind {
  DeviceNotAvailable,        // device gone (default configuration, building, running)
  StreamConfigNotSupported,  // building
  InvalidArgument,           // building
  StreamIdOverflow,          // building
  PlayDeviceNotAvailable,    // starting: device gone
  BackendSpecific,           // any; `description` is the platform's own text
};

struct AudioError {
  AudioErrorKind kind = AudioErrorKind::BackendSpecific;
  std::string description;  // only for BackendSpecific

  std::string text() const;
};

struct StreamConfig {
  std::uint16_t channels = 1;
  std::uint32_t sample_rate_hz = SAMPLE_RATE_HZ;
  std::uint32_t buffer_frames = REQUESTED_BUFFER_FRAMES;
};

// Fills `slots` samples of the stream's type at `buffer`. Audio thread.
using DataCallback = std::function<void(void* buffer, std::size_t slots)>;
// The stream has stopped for good. Any thread; must neither block nor allocate.
using ErrorCallback = std::function<void(AudioErrorKind)>;

// A built stream. Destroying it stops both callbacks and destroys them.
class AudioStream {
 public:
  virtual ~AudioStream() = default;
  // The rate and channels the library granted, which the samples must be
  // made in.
  virtual std::uint32_t sample_rate_hz() const = 0;
  virtual std::uint16_t channels() const = 0;
  // Frames the stream may hold on the way to the device once the callback
  // has filled them: what must still be played out before it is destroyed.
  virtual std::uint64_t frames_in_flight() const = 0;
  virtual std::optional<AudioError> play() = 0;
};

template <class T>
using AudioResult = std::variant<T, AudioError>;

// A device's default sample format; nothing when the driver cannot tell or
// it is none of ours.
using DefaultFormat = std::optional<SampleFormat>;

// What the default output device runs at; 0 where the driver cannot tell.
struct DeviceDefaults {
  DefaultFormat format;
  std::uint32_t sample_rate_hz = 0;
  std::uint16_t channels = 0;
};

// The stream's type for a device's own: I16, U16 and F32 as they are, any
// other (or none) F32, which the library converts to the device's type
// without touching the rate.
SampleFormat stream_format_for(DefaultFormat device_format);
// The stream's rate for a device's own rate (0: cannot tell).
std::uint32_t stream_rate_for(std::uint32_t device_rate_hz);
// The device's own channel count, up to eight, so that the server mixes
// nothing: a stereo stream on a 5.1 output is upmixed into the centre,
// which reaches both ears; one mixed down to mono plays one ear 6 dB low.
// Mono where the driver cannot tell.
std::uint16_t stream_channels_for(std::uint16_t device_channels);
inline constexpr std::uint16_t MAX_STREAM_CHANNELS = 8;

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  virtual AudioResult<DeviceDefaults> default_output_config() = 0;
  virtual AudioResult<std::unique_ptr<AudioStream>> build_output_stream(SampleFormat format,
                                                                        const StreamConfig& config,
                                                                        DataCallback on_data,
                                                                        ErrorCallback on_error) = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;
  // nullptr when the host has no default output device.
  virtual std::unique_ptr<AudioDevice> default_output_device() = 0;
  // Whether the default output may have changed since the last call (moved
  // to another device, gone, back, or the sound server restarted); the call
  // consumes it. `sounding`: a burst is playing, and a host that has to ask
  // the system may leave asking until it ends. Main thread; cheap enough for
  // every frame.
  virtual bool output_changed(bool sounding) {
    (void)sounding;
    return false;
  }
  // Reads what the default output is now. Only with no stream open.
  virtual void rescan() {}
  // Why the default output, though there is one, reaches nobody (a dummy
  // the sound server made up when the last real one went); empty when it
  // may be heard. Main thread.
  virtual std::string unheard_output() { return {}; }
  // The output device's latency, as the system reports it for the default
  // output; 0 where it does not. Main thread.
  virtual double device_latency_seconds() { return 0.0; }
};

// Sample conversion; silence is 0.0, 0 and 32767.
inline float convert_sample_f32(float x) { return x; }
std::int16_t convert_sample_i16(float x);
std::uint16_t convert_sample_u16(float x);

// Fills every slot from the generator under one lock acquisition, or with
// the type's silence while the lock carries its failure mark. The slots are
// frames of AudioState::channels: left first, right second (every layout
// SDL knows begins with front-left and front-right), the rest silent. Never
// throws.
void on_audio_buffer(SharedAudio& shared, std::span<float> slots) noexcept;
void on_audio_buffer(SharedAudio& shared, std::span<std::int16_t> slots) noexcept;
void on_audio_buffer(SharedAudio& shared, std::span<std::uint16_t> slots) noexcept;

// Writes "audio stream error: {text}" to standard error.
void on_stream_error(const AudioError& error);

// The output for the program's run: the shared state, and the stream while
// there is one. Main thread only.
class AudioOutput {
 public:
  AudioOutput(AudioHost& host, AudioHandle state);
  // Lets a burst still sounding fade out and reach the device first.
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  const AudioHandle& state() const { return state_; }
  bool playing() const { return stream_ != nullptr; }
  // Why no sound goes out, while none does; empty otherwise.
  const std::string& problem() const { return problem_; }
  // Seconds from a sample made to it reaching the ear; 0 while none plays.
  // What the stream holds already counts the device's own buffer where the
  // server can shorten it to fit (PulseAudio, asked for 200 ms, was seen to
  // hold 120 ms for the stream and 56 ms in a sink); a device that cannot,
  // such as Bluetooth headphones, makes the whole as long as its own
  // latency: whichever is longer.
  double delay_seconds() const {
    if (!stream_) return 0.0;
    const double held = static_cast<double>(stream_->frames_in_flight()) / stream_->sample_rate_hz();
    return std::max(held, host_.device_latency_seconds());
  }
  // Whether the device said how many channels it has.
  bool channels_known() const { return channels_known_; }

  // Opens the stream on the default output and starts it; the error's text
  // on failure, with nothing left open.
  std::optional<std::string> open();
  // Follows the default output: a failed stream is reported and closed; a
  // changed output gets a stream in its own rate, channels and type, after
  // a burst still sounding has faded out. True when the stream changed.
  bool follow();
  // A burst still sounding fades out over its 20 ms and the stream plays
  // out what it holds (at most CLOSE_WAIT), then closes.
  void close();

  // More than the 200 ms a PulseAudio server is asked to hold, plus two
  // callback buffers.
  static constexpr std::chrono::milliseconds CLOSE_WAIT{300};

 private:
  AudioHost& host_;
  AudioHandle state_;
  std::unique_ptr<AudioStream> stream_;
  // A failure's kind plus one, 0 while none. Writer: the stream's error
  // callback, any thread. Reader: follow.
  std::shared_ptr<std::atomic<int>> failure_;
  std::string problem_;
  bool channels_known_ = true;
};

// Creates the shared state and opens the output. On failure returns the
// error's text and has released everything it acquired.
std::variant<std::unique_ptr<AudioOutput>, std::string> open_audio_output(AudioHost& host);

}  // namespace audimark
