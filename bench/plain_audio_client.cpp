// A plain client of SDL's audio output, for telling an audio path's own
// damage from the program's: no window, no drawing, the default output
// opened much as the program opens it (44.1 kHz, one channel, 32-bit
// float, 256-frame callbacks, a time-critical audio thread, the same WASAPI
// buffer), playing a file of raw float samples once, in one stream, then
// silence until it closes.
// Built for Windows beside the program, and run under Wine.
//
// Usage: plain_audio_client FILE
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <atomic>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/wasapi_buffer.h"

namespace {

struct Playback {
  std::vector<float> samples;
  std::size_t next = 0;        // audio thread only
  std::atomic<bool> done{false};
};

void SDLCALL fill(void* userdata, Uint8* stream, int bytes) {
  auto* p = static_cast<Playback*>(userdata);
  auto* out = reinterpret_cast<float*>(stream);
  const std::size_t n = static_cast<std::size_t>(bytes) / sizeof(float);
  for (std::size_t i = 0; i < n; ++i) out[i] = p->next < p->samples.size() ? p->samples[p->next++] : 0.0f;
  if (p->next >= p->samples.size()) p->done = true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: plain_audio_client FILE\n");
    return 2;
  }
  Playback playback;
  {
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    playback.samples.resize(bytes.size() / sizeof(float));
    std::memcpy(playback.samples.data(), bytes.data(), playback.samples.size() * sizeof(float));
  }
  SDL_SetMainReady();
  SDL_SetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1");
  SDL_SetHint(audimark::WASAPI_BUFFER_HINT, std::to_string(audimark::WASAPI_BUFFER_MSEC).c_str());
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "Error: %s\n", SDL_GetError());
    return 1;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = 44100;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 256;
  want.callback = fill;
  want.userdata = &playback;
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    std::fprintf(stderr, "Error: %s\n", SDL_GetError());
    return 1;
  }
  std::printf("playing %zu samples at %d Hz, %d-frame callbacks\n", playback.samples.size(), have.freq, have.samples);
  std::fflush(stdout);
  SDL_PauseAudioDevice(device, 0);
  while (!playback.done) SDL_Delay(50);
  SDL_Delay(500);  // what the path still holds
  SDL_CloseAudioDevice(device);
  SDL_Quit();
  return 0;
}
