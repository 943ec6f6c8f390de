/*
 * Plays the shared generator's sound on the default output device and keeps up with that device as
 * it fails or changes. The stream calls back through data_callback and on_audio_buffer into
 * fill_buffer, which locks the shared state, draws the samples and converts them to the stream's
 * format. open, follow and close reach the same state under the same lock. A stream failure takes
 * another path: the error callback sets an atomic mark, which follow and close read. follow has to
 * be called repeatedly, as nothing here reacts to a failure or a new device by itself.
 */
#include "tone/audio_output.h"

#include "tone/saturate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

namespace audimark {

const char* sample_format_name(SampleFormat format) {
  switch (format) {
    case SampleFormat::I16: return "I16";
    case SampleFormat::U16: return "U16";
    case SampleFormat::F32: return "F32";
  }
  return "?";
}

std::string AudioError::text() const {
  switch (kind) {
    case AudioErrorKind::DeviceNotAvailable:
      return "The requested device is no longer available. For example, it has been unplugged.";
    case AudioErrorKind::StreamConfigNotSupported:
      return "The requested stream configuration is not supported by the device.";
    case AudioErrorKind::InvalidArgument:
      return "The requested device does not support this capability (invalid argument)";
    case AudioErrorKind::StreamIdOverflow:
      return "Adding a new stream ID would cause an overflow";
    case AudioErrorKind::PlayDeviceNotAvailable:
      return "the device associated with the stream is no longer available";
    // Only this kind shows `description`; the others have fixed texts.
    case AudioErrorKind::BackendSpecific:
      break;
  }
  return "A backend-specific error has occurred: " + description;
}

namespace {

// Has no general body, so a sample type without its own version below fails to build instead of
// being scaled wrongly.
template <class Sample>
Sample convert(float x);
template <>
float convert<float>(float x) { return convert_sample_f32(x); }
template <>
std::int16_t convert<std::int16_t>(float x) { return convert_sample_i16(x); }
template <>
std::uint16_t convert<std::uint16_t>(float x) { return convert_sample_u16(x); }

template <class Sample>
constexpr Sample failed_fill();
template <>
constexpr float failed_fill<float>() { return 0.0f; }
template <>
constexpr std::int16_t failed_fill<std::int16_t>() { return 0; }
// Silence in an unsigned format is the middle of the range; zero would be the lowest extreme.
template <>
constexpr std::uint16_t failed_fill<std::uint16_t>() { return 32767; }

// What `channel` (Left or Right) carries of a frame: the voices whose ears
// hear it. Where both do, the sum is the mono sample to the bit.
float channel_sample(const Voices& v, Ear burst_ear, Ear fading_ear, Ear channel) {
  const bool burst = sounds_in(burst_ear, channel);
  // The fading voice keeps the ear it was played in, which can differ from the current burst's
  // ear, so each voice is tested against its own.
  const bool fading = v.is_fading && sounds_in(fading_ear, channel);
  if (burst && fading) return v.mono();
  if (burst) return static_cast<float>(v.burst);
  if (fading) return static_cast<float>(v.fading);
  return 0.0f;
}

template <class Sample>
void fill_buffer(SharedAudio& shared, std::span<Sample> slots) noexcept {
  // An exception must not unwind into the audio library's C code: the lock
  // marks itself failed on the way out and this buffer goes out silent.
  try {
    // Held for the whole buffer, so a change made under the lock elsewhere takes effect between
    // buffers, not inside one.
    auto state = shared.lock();
    if (!state.failed()) {
      const std::size_t channels = state->channels;
      if (channels >= 2) {
        const Sample silence = convert<Sample>(0.0f);
        // Stops before a frame that would not fit whole, so the writes to the second and further
        // channels stay inside the span.
        for (std::size_t i = 0; i + channels <= slots.size(); i += channels) {
          // One draw serves every channel of the frame, which keeps left and right at the same
          // instant.
          const Voices v = state->next_voices();
          slots[i] = convert<Sample>(channel_sample(v, state->ear, state->release.ear, Ear::Left));
          slots[i + 1] = convert<Sample>(channel_sample(v, state->ear, state->release.ear, Ear::Right));
          for (std::size_t c = 2; c < channels; ++c) slots[i + c] = silence;
        }
      } else {
        // A single channel cannot keep the ears apart, so it gets the generator's mono sample.
        for (Sample& slot : slots) slot = convert<Sample>(state->next_sample());
      }
      return;
    }
  } catch (...) {
  }
  // Reached when the state has failed or something threw; it overwrites the whole buffer,
  // including samples converted before the throw.
  std::fill(slots.begin(), slots.end(), failed_fill<Sample>());
}

// The callback holds its own handle to the state. `slots` counts samples over all channels, not
// frames or bytes.
template <class Sample>
DataCallback data_callback(AudioHandle shared) {
  return [shared = std::move(shared)](void* buffer, std::size_t slots) {
    on_audio_buffer(*shared, std::span<Sample>(static_cast<Sample*>(buffer), slots));
  };
}

}  // namespace

// Scaling by 32767 keeps both directions alike: 1.0 gives 32767 and -1.0 gives -32767. Input
// beyond that range is clamped first, so 2.0 also gives 32767.
std::int16_t convert_sample_i16(float x) { return saturating_cast<std::int16_t>(std::clamp(x, -1.0f, 1.0f) * 32767.0f); }

// Moves -1..1 to 0..1 and then to the full unsigned range: -1.0 gives 0, and 0.5 becomes 0.75 and
// then 49151.25 before the cast.
std::uint16_t convert_sample_u16(float x) {
  return saturating_cast<std::uint16_t>(((std::clamp(x, -1.0f, 1.0f) + 1.0f) * 0.5f) * 65535.0f);
}

void on_audio_buffer(SharedAudio& shared, std::span<float> slots) noexcept { fill_buffer(shared, slots); }
void on_audio_buffer(SharedAudio& shared, std::span<std::int16_t> slots) noexcept { fill_buffer(shared, slots); }
void on_audio_buffer(SharedAudio& shared, std::span<std::uint16_t> slots) noexcept { fill_buffer(shared, slots); }

void on_stream_error(const AudioError& error) {
  std::fprintf(stderr, "audio stream error: %s\n", error.text().c_str());
  std::fflush(stderr);
}

SampleFormat stream_format_for(DefaultFormat device_format) { return device_format.value_or(SampleFormat::F32); }

std::uint32_t stream_rate_for(std::uint32_t device_rate_hz) {
  return device_rate_hz != 0 ? device_rate_hz : SAMPLE_RATE_HZ;
}

// A device that reports 0 channels gets 1; open records separately that the count was unknown.
std::uint16_t stream_channels_for(std::uint16_t device_channels) {
  return std::clamp<std::uint16_t>(device_channels, 1, MAX_STREAM_CHANNELS);
}

AudioOutput::AudioOutput(AudioHost& host, AudioHandle state)
    : host_(host), state_(std::move(state)), failure_(std::make_shared<std::atomic<int>>(0)) {}

AudioOutput::~AudioOutput() { close(); }

// Returns nothing on success and the message on failure. stream_ and problem_ are set only after
// play has succeeded.
std::optional<std::string> AudioOutput::open() {
  std::unique_ptr<AudioDevice> device = host_.default_output_device();
  if (!device) return std::string("No default output device available");
  if (std::string unheard = host_.unheard_output(); !unheard.empty()) return unheard;

  auto defaults = device->default_output_config();
  if (auto* error = std::get_if<AudioError>(&defaults)) return error->text();
  const DeviceDefaults& device_runs = std::get<DeviceDefaults>(defaults);

  const SampleFormat chosen = stream_format_for(device_runs.format);
  StreamConfig config;
  config.sample_rate_hz = stream_rate_for(device_runs.sample_rate_hz);
  config.channels = stream_channels_for(device_runs.channels);
  DataCallback on_data;
  // The callback casts the raw buffer to its sample type, so the type picked here must match the
  // format passed to build_output_stream.
  switch (chosen) {
    case SampleFormat::I16: on_data = data_callback<std::int16_t>(state_); break;
    case SampleFormat::U16: on_data = data_callback<std::uint16_t>(state_); break;
    case SampleFormat::F32: on_data = data_callback<float>(state_); break;
  }
  // A fresh mark for every stream: a late report from the one before must
  // not end this one.
  failure_ = std::make_shared<std::atomic<int>>(0);
  // Stores the kind plus one, so that 0 can mean no failure even for the first enumerator. The
  // exchange succeeds only from 0, so the first report is kept. The mark is captured by value and
  // outlives this object if a report comes late.
  ErrorCallback on_error = [failure = failure_](AudioErrorKind kind) {
    int none = 0;
    failure->compare_exchange_strong(none, static_cast<int>(kind) + 1);
  };

  auto built = device->build_output_stream(chosen, config, std::move(on_data), std::move(on_error));
  if (auto* error = std::get_if<AudioError>(&built)) return error->text();
  std::unique_ptr<AudioStream> stream = std::move(std::get<std::unique_ptr<AudioStream>>(built));
  {
    // Takes the rate and channel count the stream really has, which may differ from those asked
    // for. This comes before play, so the first buffer already has the right layout, and the lock
    // is released by then because the callback needs it.
    auto generator = state_->lock();
    generator->drop_bursts();
    generator->set_sample_rate(stream->sample_rate_hz());
    generator->channels = stream->channels();
  }

  if (auto error = stream->play()) return error->text();
  stream_ = std::move(stream);
  problem_.clear();
  channels_known_ = device_runs.channels != 0;
  return std::nullopt;
}

bool AudioOutput::follow() {
  bool changed = false;
  // Resetting stream_ below makes sure the same mark is handled only once, as later calls find no
  // stream.
  if (const int failed = failure_->load(); stream_ && failed != 0) {
    const AudioError error{static_cast<AudioErrorKind>(failed - 1), "the stream stopped"};
    on_stream_error(error);
    stream_.reset();
    state_->lock()->drop_bursts();
    problem_ = error.text();
    changed = true;
  }
  bool sounding = false;
  {
    // The lock ends with this block, since close and open below take it again. A tone that is
    // finished but still fading counts as sounding.
    auto state = state_->lock();
    sounding = !state->finished || state->release.fade_left > 0;
  }
  if (host_.output_changed(sounding)) {
    close();
    host_.rescan();
    // If the new device cannot be opened, there is no stream, problem_ holds the reason, and the
    // caller is still told of a change.
    if (auto error = open()) problem_ = *error;
    changed = true;
  }
  return changed;
}

void AudioOutput::close() {
  if (!stream_) return;
  // A failed stream may ask for no more buffers, so waiting for its fade would only use up the
  // time limit.
  if (failure_->load() == 0) {
    // Stops the tone, then waits until as many quiet frames have been made as were in flight. With
    // 960 in flight the loop ends at 960 quiet frames, or when CLOSE_WAIT has passed.
    const std::uint64_t in_flight = stream_->frames_in_flight();
    const auto until = std::chrono::steady_clock::now() + CLOSE_WAIT;
    stop_tone(*state_);
    while (std::chrono::steady_clock::now() < until) {
      {
        // Locked only for the check and released before the sleep, so the callback can go on
        // making the frames this loop waits for.
        auto state = state_->lock();
        if (state.failed() || state->quiet_frames >= in_flight) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // The stream goes first, then the bursts, so nothing left over sounds when the next stream
  // starts.
  stream_.reset();
  state_->lock()->drop_bursts();
}

std::variant<std::unique_ptr<AudioOutput>, std::string> open_audio_output(AudioHost& host) {
  // At start a dummy output is no output device, as far as anyone can hear.
  if (!host.unheard_output().empty()) return std::string("No default output device available");
  auto output = std::make_unique<AudioOutput>(host, make_audio_state());
  // On failure the new object is destroyed on return; its close finds no stream and does nothing.
  if (auto error = output->open()) return *error;
  return output;
}

}  // namespace audimark
