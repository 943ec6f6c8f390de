// The audio output stream: one stream with 256-frame buffers on the default
// output device, stereo where it has two channels or more (so that one ear
// can be chosen) and mono otherwise, at the device's own rate and, where it
// is I16, U16 or F32, in its own sample type; otherwise F32. Nobody converts the rate on
// the way: every resampler in reach (PulseAudio's default one, SDL's,
// WASAPI's) adds spurs a listener can hear. A device slower than 44.1 kHz,
// or one that cannot tell, gets 44.1 kHz, and the server converts.
//
// open_audio_output runs once on the main thread before the window exists.
// on_audio_buffer runs on the audio library's thread, once per device buffer;
// on_stream_error runs on whatever thread the library reports errors from.
// The library is reached through AudioHost, so tests can stand in for it.
#pragma once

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

enum class SampleFormat { I8, I16, I24, I32, I64, U8, U16, U24, U32, U64, F32, F64, DsdU8, DsdU16, DsdU32 };

const char* sample_format_name(SampleFormat format);

enum class AudioErrorKind {
  DeviceNotAvailable,        // device gone (default configuration, building, running)
  StreamTypeNotSupported,    // default configuration
  StreamConfigNotSupported,  // building
  InvalidArgument,           // building
  StreamIdOverflow,          // building
  PlayDeviceNotAvailable,    // starting: device gone
  BufferUnderrun,            // running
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
using ErrorCallback = std::function<void(const AudioError&)>;

// A built stream. Destroying it stops both callbacks and destroys them.
class AudioStream {
 public:
  virtual ~AudioStream() = default;
  // The rate the library granted, which the samples must be made at.
  virtual std::uint32_t sample_rate_hz() const = 0;
  virtual std::optional<AudioError> play() = 0;
};

template <class T>
using AudioResult = std::variant<T, AudioError>;

// A device's default sample format; nothing when the driver cannot tell or
// reports one it has no name for.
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
// Stereo for a device with two or more channels, so that one ear can be
// chosen; mono otherwise, or where the driver cannot tell: a stereo stream
// mixed down to one channel would play one ear's burst 6 dB low.
std::uint16_t stream_channels_for(std::uint16_t device_channels);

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
};

// Sample conversion; silence is 0.0, 0 and 32767.
inline float convert_sample_f32(float x) { return x; }
std::int16_t convert_sample_i16(float x);
std::uint16_t convert_sample_u16(float x);

// Fills every slot from the generator under one lock acquisition, or with
// the type's silence while the lock carries its failure mark. On a stereo
// stream the slots are frames of left and right. Never throws.
void on_audio_buffer(SharedAudio& shared, std::span<float> slots) noexcept;
void on_audio_buffer(SharedAudio& shared, std::span<std::int16_t> slots) noexcept;
void on_audio_buffer(SharedAudio& shared, std::span<std::uint16_t> slots) noexcept;

// Writes "audio stream error: {text}" to standard error.
void on_stream_error(const AudioError& error);

struct AudioOutput {
  AudioHandle state;
  std::unique_ptr<AudioStream> stream;
};

// Creates the shared state, opens the stream, sets the generator to the rate
// granted and starts it. On failure returns the error's text and has
// released everything it acquired.
std::variant<AudioOutput, std::string> open_audio_output(AudioHost& host);

}  // namespace audimark
