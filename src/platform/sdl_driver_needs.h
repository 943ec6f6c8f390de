// What SDL 2's audio drivers each need of a stream beyond what SDL asks for
// itself: the audio thread's priority, the buffer on the PipeWire driver,
// how much the way to the device holds, and the channels on a
// quadraphonic PulseAudio output. Called by the SDL audio host only, with
// SDL's audio subsystem running.
#pragma once

#include <cstdint>

namespace audimark {

// The calling thread at AUDIO_THREAD_RT_PRIORITY, where the system lets us
// (see sdl_driver_needs.cpp). On the audio thread, once.
void raise_to_realtime();

// Milliseconds a stream may hold on the way to the device beyond the
// callback's own buffer.
std::uint32_t held_msec();

// The callback buffer to ask of the driver for `requested` frames.
std::uint32_t driver_buffer_frames(std::uint32_t requested);

// The channels to open on a default output of `device_channels`.
std::uint16_t faithful_channels(std::uint16_t device_channels);

}  // namespace audimark
