// The real audio host: SDL's audio subsystem (PulseAudio, PipeWire or ALSA
// on Linux, WASAPI on Windows, CoreAudio on macOS).
//
// Buffering: unless the user has set PULSE_LATENCY_MSEC, PulseAudio is
// asked for 60 ms on the server's side, where SDL would ask for one 256-frame
// callback buffer, too little on a busy machine; the callback still sees
// 256-frame buffers. SDL is asked for a real-time audio thread.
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
