#include "platform/sdl_audio_host.h"
#include "platform/sdl_driver_needs.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace audimark {

namespace {

// SDL reports errors as text only; these are the ones whose kind we know.
AudioError sdl_error() {
  const std::string text = SDL_GetError();
  static constexpr struct {
    const char* fragment;
    AudioErrorKind kind;
  } known[] = {
      {"Too many open audio devices", AudioErrorKind::StreamIdOverflow},
      {"Unsupported number of audio channels", AudioErrorKind::StreamConfigNotSupported},
      {"Unsupported audio format", AudioErrorKind::StreamConfigNotSupported},
      {"Invalid argument", AudioErrorKind::InvalidArgument},
  };
  for (const auto& k : known)
    if (text.find(k.fragment) != std::string::npos) return AudioError{k.kind, {}};
  return AudioError{AudioErrorKind::BackendSpecific, text};
}

}  // namespace

DefaultFormat format_from_sdl(SDL_AudioFormat f) {
  // Every other type, and the 0 SDL reports for one it has no name for
  // (24-bit PulseAudio sinks), gets F32.
  switch (f) {
    case AUDIO_S16LSB: case AUDIO_S16MSB: return SampleFormat::I16;
    case AUDIO_U16LSB: case AUDIO_U16MSB: return SampleFormat::U16;
    case AUDIO_F32LSB: case AUDIO_F32MSB: return SampleFormat::F32;
    default: return std::nullopt;
  }
}

namespace {

class SdlAudioStream final : public AudioStream {
 public:
  SdlAudioStream(DataCallback on_data, ErrorCallback on_error, int bytes_per_slot)
      : on_data_(std::move(on_data)), on_error_(std::move(on_error)), bytes_per_slot_(bytes_per_slot) {}

  ~SdlAudioStream() override {
    if (device_ == 0) return;
    SDL_DelEventWatch(&SdlAudioStream::watch_events, this);
    SDL_CloseAudioDevice(device_);  // waits for the callback to return
  }

  // Called once with the stream at its final address.
  std::optional<AudioError> open(SDL_AudioFormat format, const StreamConfig& config) {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(config.sample_rate_hz);
    want.format = format;
    want.channels = static_cast<Uint8>(config.channels);
    want.samples = static_cast<Uint16>(driver_buffer_frames(config.buffer_frames));
    want.callback = &SdlAudioStream::fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The rate may change: SDL's own resampler must never run, so the
    // samples are made at whatever rate it grants. Format and channels stay
    // as asked; converting those loses nothing.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) return sdl_error();
    rate_hz_ = static_cast<std::uint32_t>(have.freq);
    channels_ = have.channels;
    in_flight_ = 2ull * have.samples + static_cast<std::uint64_t>(rate_hz_) * held_msec() / 1000;
    SDL_AddEventWatch(&SdlAudioStream::watch_events, this);
    return std::nullopt;
  }

  std::uint32_t sample_rate_hz() const override { return rate_hz_; }
  std::uint16_t channels() const override { return channels_; }
  std::uint64_t frames_in_flight() const override { return in_flight_; }

  std::optional<AudioError> play() override {
    SDL_PauseAudioDevice(device_, 0);
    if (SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING)
      return AudioError{AudioErrorKind::PlayDeviceNotAvailable, {}};
    return std::nullopt;
  }

 private:
  static void SDLCALL fill(void* self, Uint8* buffer, int bytes) {
    auto* stream = static_cast<SdlAudioStream*>(self);
    if (!stream->thread_raised_) {
      raise_to_realtime();
      stream->thread_raised_ = true;
    }
    stream->on_data_(buffer, static_cast<std::size_t>(bytes / stream->bytes_per_slot_));
  }

  // SDL announces a lost device as an event; the watch sees it as it is
  // posted, whichever thread posts it.
  static int SDLCALL watch_events(void* self, SDL_Event* event) {
    auto* stream = static_cast<SdlAudioStream*>(self);
    if (event->type == SDL_AUDIODEVICEREMOVED && event->adevice.iscapture == 0 &&
        event->adevice.which == stream->device_)
      stream->on_error_(AudioErrorKind::DeviceNotAvailable);
    return 1;
  }

  DataCallback on_data_;
  ErrorCallback on_error_;
  int bytes_per_slot_;
  bool thread_raised_ = false;  // audio thread only
  SDL_AudioDeviceID device_ = 0;
  std::uint32_t rate_hz_ = 0;
  std::uint16_t channels_ = 0;
  std::uint64_t in_flight_ = 0;
};

class SdlAudioDevice final : public AudioDevice {
 public:
  // What SDL said of the default output when it was found; nothing where
  // the driver cannot tell (ALSA, disk and dummy), and SDL converts
  // whatever we pick.
  explicit SdlAudioDevice(std::optional<SDL_AudioSpec> defaults) : defaults_(defaults) {}

  AudioResult<DeviceDefaults> default_output_config() override {
    if (!defaults_) return DeviceDefaults{};
    const SDL_AudioSpec& spec = *defaults_;
    // SDL's PipeWire driver reports no rate (0): the stream then runs at
    // 44.1 kHz and PipeWire's own converter, which is clean, does the rest.
    // SDL's own converter never runs: the stream asks for these.
    return DeviceDefaults{format_from_sdl(spec.format), static_cast<std::uint32_t>(std::max(spec.freq, 0)),
                          faithful_channels(static_cast<std::uint16_t>(spec.channels))};
  }

 private:
  std::optional<SDL_AudioSpec> defaults_;

  AudioResult<std::unique_ptr<AudioStream>> build_output_stream(SampleFormat format, const StreamConfig& config,
                                                                DataCallback on_data,
                                                                ErrorCallback on_error) override {
    SDL_AudioFormat sdl_format = AUDIO_F32SYS;
    int bytes = 4;
    switch (format) {
      case SampleFormat::I16: sdl_format = AUDIO_S16SYS; bytes = 2; break;
      case SampleFormat::U16: sdl_format = AUDIO_U16SYS; bytes = 2; break;
      case SampleFormat::F32: break;
    }
    auto stream = std::make_unique<SdlAudioStream>(std::move(on_data), std::move(on_error), bytes);
    if (auto error = stream->open(sdl_format, config)) return *error;
    return std::unique_ptr<AudioStream>(std::move(stream));
  }
};

}  // namespace

SdlAudioHost::SdlAudioHost() {
#if !defined(_WIN32)
  setenv("PULSE_LATENCY_MSEC", DEFAULT_PULSE_LATENCY_MSEC, /*overwrite=*/0);
#endif
  // A normal-priority hint: the same variable in the environment wins.
  SDL_SetHint(WASAPI_BUFFER_HINT, std::to_string(WASAPI_BUFFER_MSEC).c_str());
  // A normal-priority hint: a user's SDL_THREAD_FORCE_REALTIME_TIME_CRITICAL wins.
  SDL_SetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1");
  SDL_InitSubSystem(SDL_INIT_EVENTS);
  // A change wakes the window's loop, which then follows it.
  watch_ = std::make_unique<OutputWatch>([this] {
    changed_ = true;
    SDL_Event wake{};
    wake.type = SDL_USEREVENT;
    SDL_PushEvent(&wake);
  });
  // SDL 2.26's PulseAudio driver crashes starting up against a server with
  // no default output: the server is asked first. It answers within
  // milliseconds; one that does not is left to SDL.
  watch_->wait_for_first_word(std::chrono::milliseconds(500));
  initialised_ = watch_->may_have_default() && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  polled_ = default_output();
  next_poll_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
}

std::string SdlAudioHost::default_output() const {
  char* name = nullptr;
  SDL_AudioSpec spec{};
  if (!initialised_ || SDL_GetDefaultAudioInfo(&name, &spec, 0) != 0) return {};
  std::string seen = name != nullptr ? name : "";
  SDL_free(name);
  return seen + ' ' + std::to_string(spec.freq) + ' ' + std::to_string(spec.channels) + ' ' +
         std::to_string(spec.format);
}

bool SdlAudioHost::output_changed(bool sounding) {
  if (watch_->active()) return changed_.exchange(false);
  const auto now = std::chrono::steady_clock::now();
  if (sounding || now < next_poll_) return false;
  next_poll_ = now + std::chrono::seconds(1);
  std::string seen = default_output();
  if (seen == polled_) return false;
  polled_ = std::move(seen);
  return true;
}

std::string SdlAudioHost::unheard_output() {
  return watch_->default_is_dummy() ? "the default output is a dummy that the sound server made up, which nobody hears"
                                    : std::string();
}

double SdlAudioHost::device_latency_seconds() { return watch_->sink_latency_seconds(); }

namespace {
std::atomic<std::uint64_t> audio_generation{0};

void quit_audio() {
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  ++audio_generation;
}
}  // namespace

std::uint64_t sdl_audio_generation() { return audio_generation.load(); }

void SdlAudioHost::rescan() {
  if (initialised_) quit_audio();
  // Without a default output SDL's PulseAudio driver would crash starting
  // up; there is nothing to open then anyway, until the watch sees one.
  initialised_ = watch_->may_have_default() && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  // Where the watch answers, nothing is polled.
  if (!watch_->active()) polled_ = default_output();
}

SdlAudioHost::~SdlAudioHost() {
  watch_.reset();
  if (initialised_) quit_audio();
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

std::unique_ptr<AudioDevice> SdlAudioHost::default_output_device() {
  // No audio driver at all, or a driver that sees no output device.
  if (!initialised_ || SDL_GetNumAudioDevices(0) == 0) return nullptr;
  // Outputs but none chosen as the default (PipeWire before its session
  // manager has picked one): a stream opened there is never connected, and
  // SDL would wait for it for ever. Drivers that cannot name a default at
  // all (ALSA, disk, dummy) say so, and their device is opened.
  char* name = nullptr;
  SDL_AudioSpec spec{};
  if (SDL_GetDefaultAudioInfo(&name, &spec, 0) != 0)
    return std::strstr(SDL_GetError(), "not supported") != nullptr ? std::make_unique<SdlAudioDevice>(std::nullopt)
                                                                    : nullptr;
  SDL_free(name);
  return std::make_unique<SdlAudioDevice>(spec);
}

}  // namespace audimark
