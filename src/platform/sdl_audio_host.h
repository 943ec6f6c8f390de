// The real audio host: SDL's audio subsystem (PulseAudio, PipeWire or ALSA
// on Linux, WASAPI on Windows, CoreAudio on macOS).
//
// Buffering: unless the user has set PULSE_LATENCY_MSEC, PulseAudio (and
// PipeWire's PulseAudio service) is asked to hold 200 ms on the server's
// side, where SDL would ask for one 256-frame callback buffer, too little on
// a busy machine; WASAPI's buffer is 100 ms, kept full (wasapi_buffer.h).
// The callback still sees 256-frame buffers. A burst fades in from -160 dB
// over 0.5 s, so the listener hears nothing of the delay, while a dropout in
// the tone would be heard. SDL is asked for a real-time audio thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/output_watch.h"
#include "platform/wasapi_buffer.h"
#include "tone/audio_output.h"

namespace audimark {

// Counts the times SDL's audio has been shut down, which closes every
// device open then: a device id from before is no longer ours to close.
std::uint64_t sdl_audio_generation();

class SdlAudioHost final : public AudioHost {
 public:
  SdlAudioHost();
  ~SdlAudioHost() override;
  SdlAudioHost(const SdlAudioHost&) = delete;
  SdlAudioHost& operator=(const SdlAudioHost&) = delete;

  std::unique_ptr<AudioDevice> default_output_device() override;
  // From the sound server where it announces changes (see OutputWatch);
  // elsewhere by asking SDL once a second, which WASAPI answers afresh, but
  // not while a burst plays: the question may cost the system's audio
  // service a round trip, which is best not taken then.
  bool output_changed(bool sounding) override;
  // Restarts SDL's audio subsystem, which is when its PulseAudio driver
  // reads the default output (about 4 ms).
  void rescan() override;
  std::string unheard_output() override;
  // The default sink's latency as PulseAudio or PipeWire report it.
  double device_latency_seconds() override;

 private:
  std::string default_output() const;

  bool initialised_ = false;
  std::atomic<bool> changed_{false};  // Writer: the watch's thread. Reader: main thread.
  std::unique_ptr<OutputWatch> watch_;
  std::string polled_;  // the default output as last asked, where polled
  std::chrono::steady_clock::time_point next_poll_;
};

// SDL's format code as ours; nothing for a code SDL has no name for.
DefaultFormat format_from_sdl(std::uint16_t sdl_format);

// Real-time priority of the audio thread where we may set it ourselves:
// above everything that draws, below the sound servers' own threads
// (PulseAudio's are at 5 and PipeWire's at 88 by default).
inline constexpr int AUDIO_THREAD_RT_PRIORITY = 4;

// Callback buffer on SDL's PipeWire driver (see sdl_driver_needs.cpp).
inline constexpr std::uint32_t PIPEWIRE_BUFFER_FRAMES = 1024;

// Server-side buffering requested from PulseAudio when the user sets none:
// what media players hold, enough to ride through a core held off for 100 ms.
inline constexpr const char* DEFAULT_PULSE_LATENCY_MSEC = "200";

// What every other driver may hold beyond its callback buffers: WASAPI's
// default buffer of about two 10 ms periods, with room for more, where SDL
// takes no length from us (the hint at 0).
inline constexpr std::uint32_t DRIVER_HELD_MSEC = 40;

}  // namespace audimark
