// Hands SDL's events to ImGui frame by frame, each key changing at most
// once a frame (see KeyGate). Mouse buttons need no help: the SDL backend
// latches a click shorter than a frame itself. Main thread.
#pragma once

#include <SDL.h>

#include <optional>

#include "platform/key_gate.h"

namespace audimark {

// Whether the key that types `letter` (a to z) on the keyboard's layout
// went down in this frame, repeats not counted. ImGui's SDL backend keeps
// keys by SDL's scancodes, which only this layer knows.
bool letter_key_pressed(char letter);

class InputFeed {
 public:
  struct Fed {
    bool any = false;    // at least one event that may change what is drawn
    bool close = false;  // the window was asked to close
  };
  // Feeds everything that belongs to this frame.
  Fed feed(SDL_Window* window);
  // An event is waiting for the next frame, which should come at once.
  bool has_pending() const { return pending_.has_value(); }

 private:
  std::optional<SDL_Event> pending_;
  KeyGate gate_;
};

}  // namespace audimark
