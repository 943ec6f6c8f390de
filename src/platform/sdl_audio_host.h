// The real audio host: SDL's audio subsystem (PulseAudio, PipeWire or ALSA
// on Linux, WASAPI on Windows, CoreAudio on macOS).
//
// Buffering: SDL asks PulseAudio for a server-side buffer as long as one
// callback buffer (256 frames, 5.8 ms), which drops out on a busy 2-core
// machine rendering in software. Unless the user has set them, we ask for
// 60 ms through PULSE_LATENCY_MSEC and for a real-time audio thread through
// SDL's hint; the callback itself still sees 256-frame buffers. 40 ms held
// on PulseAudio itself but not on PipeWire's PulseAudio service, whose
// protocol thread is not real-time and was late now and then.
#pragma once

#include <cstdint>

#include "tone/audio_output.h"

namespace audimark {

class SdlAudioHost final : public AudioHost {
 public:
  SdlAudioHost();
  ~SdlAudioHost() override;
  SdlAudioHost(const SdlAudioHost&) = delete;
  SdlAudioHost& operator=(const SdlAudioHost&) = delete;

  std::unique_ptr<AudioDevice> default_output_device() override;

 private:
  bool initialised_ = false;
};

// SDL's format code as ours; nothing for a code SDL has no name for.
DefaultFormat format_from_sdl(std::uint16_t sdl_format);

// Real-time priority of the audio thread where we may set it ourselves:
// above everything that draws, below the sound servers' own threads
// (PulseAudio's are at 5 and PipeWire's at 88 by default).
inline constexpr int AUDIO_THREAD_RT_PRIORITY = 4;

// Callback buffer on SDL's PipeWire driver (see sdl_audio_host.cpp).
inline constexpr std::uint32_t PIPEWIRE_BUFFER_FRAMES = 1024;

// Server-side buffering requested from PulseAudio when the user sets none.
inline constexpr const char* DEFAULT_PULSE_LATENCY_MSEC = "60";

}  // namespace audimark
