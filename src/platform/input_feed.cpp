#include "platform/input_feed.h"

#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

namespace audimark {

namespace {

bool is_close_request(const SDL_Event& event, SDL_Window* window) {
  return event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
                                    event.window.windowID == SDL_GetWindowID(window));
}

}  // namespace

bool letter_key_pressed(char letter) {
  if (letter < 'a' || letter > 'z') return false;
  const SDL_Scancode key = SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(SDLK_a + (letter - 'a')));
  return key != SDL_SCANCODE_UNKNOWN && ImGui::IsKeyPressed(key, false);
}

InputFeed::Fed InputFeed::feed(SDL_Window* window) {
  Fed fed;
  gate_.new_frame();
  auto admitted = [&](const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return true;
    const SDL_Scancode key = event.key.keysym.scancode;
    return gate_.admits(key, event.type == SDL_KEYDOWN, event.key.repeat != 0,
                        key >= SDL_SCANCODE_LCTRL && key <= SDL_SCANCODE_RGUI);
  };
  auto hand_over = [&](const SDL_Event& event) {
    ImGui_ImplSDL2_ProcessEvent(&event);
    // The backend takes the modifiers from SDL's state after every queued
    // event was read: for an instant Ctrl+C that is Ctrl already up. The
    // key event carries them as they were.
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
      ImGuiIO& io = ImGui::GetIO();
      const Uint16 mod = event.key.keysym.mod;
      io.KeyCtrl = (mod & KMOD_CTRL) != 0;
      io.KeyShift = (mod & KMOD_SHIFT) != 0;
      io.KeyAlt = (mod & KMOD_ALT) != 0;
      io.KeySuper = (mod & KMOD_GUI) != 0;
    }
    // Sound devices coming and going, and the output watch's wake-up, change
    // nothing on screen by themselves: the output is followed on every pass.
    fed.any |= event.type != SDL_AUDIODEVICEADDED && event.type != SDL_AUDIODEVICEREMOVED &&
               event.type != SDL_USEREVENT;
    fed.close |= is_close_request(event, window);
  };
  if (pending_) {
    admitted(*pending_);  // first in a new frame: always goes, and counts
    hand_over(*pending_);
    pending_.reset();
  }
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (!admitted(event)) {
      pending_ = event;  // everything after it stays queued in SDL, in order
      break;
    }
    hand_over(event);
  }
  return fed;
}

}  // namespace audimark
