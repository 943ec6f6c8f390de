#include "platform/sdl_driver_needs.h"

#include <SDL.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <cstring>

#include "platform/sdl_audio_host.h"
#include "platform/wasapi_buffer.h"

namespace audimark {

// SDL asks for a real-time audio thread through rtkit, which a desktop
// without it (or without its D-Bus) refuses. Where the user may raise
// priorities (root, or an audio group with an rtprio limit, as many audio
// set-ups have) we do it ourselves, as audio servers' clients do, so that a
// busy renderer cannot starve the callback. A real-time policy already in
// place (rtkit's grant, often higher than ours) is kept as it is. The kernel
// is asked, not glibc, whose answer is cached and inherited from the
// creating thread. Called once, on the audio thread; a refusal leaves the
// thread as it was.
void raise_to_realtime() {
#if defined(__linux__)
  const int policy = sched_getscheduler(0);
  const int base = policy == -1 ? SCHED_OTHER : policy & ~SCHED_RESET_ON_FORK;
  if (base == SCHED_FIFO || base == SCHED_RR) return;
  sched_param param{};
  param.sched_priority = std::min(AUDIO_THREAD_RT_PRIORITY, sched_get_priority_max(SCHED_RR));
  sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param);
#endif
}

// What a stream may hold on the way to the device beyond the callback's
// own buffer: the buffering asked of PulseAudio or WASAPI (with a period
// beyond it), or a driver's own. An SDL2.dll that ignores the WASAPI hint
// holds less than this: a guided check's answer window then opens a little
// late, never early.
std::uint32_t held_msec() {
  const char* driver = SDL_GetCurrentAudioDriver();
  std::uint32_t msec = 0;
  if (driver != nullptr && std::strcmp(driver, "pulseaudio") == 0)
    msec = msec_setting(SDL_getenv("PULSE_LATENCY_MSEC"), 60'000);
  if (driver != nullptr && std::strcmp(driver, "wasapi") == 0)
    msec = msec_setting(SDL_GetHint(WASAPI_BUFFER_HINT), WASAPI_BUFFER_MOST_MSEC);
  return msec > 0 ? msec + 20 : DRIVER_HELD_MSEC;
}

// SDL 2's PipeWire driver hands the graph one callback buffer at a time,
// filled on a thread one hop away from the graph's real-time one: that
// buffer is all the headroom there is. 256 frames (5.8 ms) miss cycles on a
// busy machine, so it gets the 1024 that SDL 3 uses; 2048, 4096 and 8192
// lost cycles on a busy machine as well (measured), for more latency. Every
// other driver buffers on its own side (PulseAudio's server buffer,
// WASAPI's buffer kept full) and keeps 256.
std::uint32_t driver_buffer_frames(std::uint32_t requested) {
  const char* driver = SDL_GetCurrentAudioDriver();
  if (driver != nullptr && std::strcmp(driver, "pipewire") == 0)
    return std::max(requested, PIPEWIRE_BUFFER_FRAMES);
  return requested;
}

// SDL 2's PulseAudio driver names a stream's channels in WAVEFORMATEX
// order whatever the count: four are front-left, front-right, centre and
// LFE, which PulseAudio remixes onto a quadraphonic output (front-left
// came out scaled, its copy in rear-left). A stereo stream reaches such an
// output whole in front-left and front-right, each copied into the rear
// channel on its own side, never the other ear's. Six (5.1) and eight
// (7.1, front-left and front-right exact) keep their own count.
std::uint16_t faithful_channels(std::uint16_t device_channels) {
  const char* driver = SDL_GetCurrentAudioDriver();
  if (device_channels == 4 && driver != nullptr && std::strcmp(driver, "pulseaudio") == 0) return 2;
  return device_channels;
}

}  // namespace audimark
