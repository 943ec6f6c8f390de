// WASAPI's buffer as the program asks for it. The Windows build's SDL2 takes
// the length from a hint and keeps that buffer full (see
// scripts/sdl2-wasapi-buffer.patch); SDL would otherwise refill the device's
// default buffer one 10 ms period at a time once one period is left, and an
// audio thread held off for 20 ms would leave a gap.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace audimark {

// About 90 ms stay queued (it is refilled once a 10 ms period has room):
// what rides through a core held off for up to about 90 ms. 150 ms put the
// p95 from input to sound under Wine at 285 ms, over the 250 a listener
// should wait.
inline constexpr std::uint32_t WASAPI_BUFFER_MSEC = 100;
inline constexpr const char* WASAPI_BUFFER_HINT = "SDL_AUDIO_WASAPI_BUFFER_MSEC";
// The longest the patched SDL takes (it ignores a longer one): closing waits
// at most 300 ms for what is queued to play out, the tone's fade among it.
inline constexpr std::uint32_t WASAPI_BUFFER_MOST_MSEC = 250;

// A length in ms as a setting gives it: 1 to `most`, or 0 for anything else
// (nothing, words, negative, too long).
inline std::uint32_t msec_setting(const char* text, std::uint32_t most) {
  if (text == nullptr) return 0;
  char* end = nullptr;
  errno = 0;
  const long msec = std::strtol(text, &end, 10);
  if (end == text || errno != 0 || msec < 1 || static_cast<unsigned long>(msec) > most) return 0;
  return static_cast<std::uint32_t>(msec);
}

}  // namespace audimark
