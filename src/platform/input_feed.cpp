#include "platform/input_feed.h"

#include <backends/imgui_impl_sdl.h>

#include <algorithm>

namespace audimark {

namespace {

bool is_close_request(const SDL_Event& event, SDL_Window* window) {
  return event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
                                    event.window.windowID == SDL_GetWindowID(window));
}

}  // namespace

InputFeed::Fed InputFeed::feed(SDL_Window* window) {
  Fed fed;
  pressed_.clear();
  auto hand_over = [&](const SDL_Event& event) {
    ImGui_ImplSDL2_ProcessEvent(&event);
    // Sound devices coming and going, and the output watch's wake-up, change
    // nothing on screen by themselves: the output is followed on every pass.
    fed.any |= event.type != SDL_AUDIODEVICEADDED && event.type != SDL_AUDIODEVICEREMOVED &&
               event.type != SDL_USEREVENT;
    fed.close |= is_close_request(event, window);
  };
  if (pending_) {
    hand_over(*pending_);
    pending_.reset();
  }
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_KEYUP &&
        std::find(pressed_.begin(), pressed_.end(), event.key.keysym.scancode) != pressed_.end()) {
      pending_ = event;  // everything after it stays queued in SDL, in order
      break;
    }
    if (event.type == SDL_KEYDOWN) pressed_.push_back(event.key.keysym.scancode);
    hand_over(event);
  }
  return fed;
}

}  // namespace audimark
