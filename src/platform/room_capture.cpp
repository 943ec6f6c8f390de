#include "platform/room_capture.h"

#include "platform/sdl_audio_host.h"

#include <SDL.h>

#include <optional>
#include <span>
#include <string>

namespace audimark {

namespace {

// Frames per callback: about 11 ms at 44.1 kHz, near a block's length.
constexpr Uint16 CAPTURE_FRAMES = 512;

class SdlRoomInput final : public RoomInput {
 public:
  explicit SdlRoomInput(std::shared_ptr<RoomChannel> channel) : channel_(std::move(channel)) {}
  ~SdlRoomInput() override {
    if (device_ == 0) return;
    SDL_DelEventWatch(&SdlRoomInput::watch_events, this);
    // A change of output restarts SDL's audio, which closed the device and
    // may have given its id to another since.
    if (generation_ == sdl_audio_generation()) SDL_CloseAudioDevice(device_);  // waits for the callback to return
  }
  SdlRoomInput(const SdlRoomInput&) = delete;
  SdlRoomInput& operator=(const SdlRoomInput&) = delete;

  // Called once, with the input at its final address. Empty when it listens.
  std::string open() {
    SDL_AudioSpec want{}, have{}, info{};
    want.freq = SDL_GetDefaultAudioInfo(nullptr, &info, 1) == 0 && info.freq > 0 ? info.freq : 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = CAPTURE_FRAMES;
    want.callback = &SdlRoomInput::fill;
    want.userdata = this;
    generation_ = sdl_audio_generation();
    device_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) return SDL_GetError();
    const auto rate = static_cast<std::uint32_t>(have.freq > 0 ? have.freq : 0);
    if (rate < ROOM_LEAST_RATE_HZ || rate > ROOM_MOST_RATE_HZ)
      return "the input runs at " + std::to_string(have.freq) + " Hz";
    // Opened paused: the callback starts only after this.
    meter_.emplace(rate);
    clock_.emplace(rate);
    SDL_AddEventWatch(&SdlRoomInput::watch_events, this);
    SDL_PauseAudioDevice(device_, 0);
    return {};
  }

 private:
  // SDL's capture thread: filters and a push, no allocation, no lock.
  static void fill(void* userdata, Uint8* stream, int len) {
    auto* self = static_cast<SdlRoomInput*>(userdata);
    if (!self->meter_ || !self->clock_ || stream == nullptr || len <= 0) return;
    const std::size_t frames = static_cast<std::size_t>(len) / sizeof(float);
    const double ended = self->clock_->take(frames, room_clock_seconds());
    self->meter_->leave_out(self->channel_->left_out_hz.load(std::memory_order_relaxed));
    const std::span<const float> samples(reinterpret_cast<const float*>(stream), frames);
    RoomChannel& channel = *self->channel_;
    self->meter_->feed(samples, ended, [&](const RoomBlock& block) { channel.blocks.push(block); });
  }

  static int watch_events(void* userdata, SDL_Event* event) {
    auto* self = static_cast<SdlRoomInput*>(userdata);
    if (event->type == SDL_AUDIODEVICEREMOVED && event->adevice.iscapture != 0 && event->adevice.which == self->device_)
      self->channel_->lost.store(true);
    return 1;
  }

  std::shared_ptr<RoomChannel> channel_;
  std::optional<RoomMeter> meter_;
  std::optional<CaptureClock> clock_;
  SDL_AudioDeviceID device_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace

RoomOpened SdlRoomInputs::open(std::shared_ptr<RoomChannel> channel) {
  auto input = std::make_unique<SdlRoomInput>(std::move(channel));
  if (std::string problem = input->open(); !problem.empty()) return problem;
  return std::unique_ptr<RoomInput>(std::move(input));
}

}  // namespace audimark
