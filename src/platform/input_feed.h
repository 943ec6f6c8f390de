// Hands SDL's events to ImGui frame by frame. Main thread.
//
// ImGui 1.86 keeps only whether a key is down, with no queue of presses: a
// press and its release that reach it in the same frame cancel out, and the
// key is never seen (an instant tap from an accessibility tool, or a quick
// tap while a slow frame is drawn). The feed therefore stops at such a
// release and hands it over at the start of the next frame, as later ImGui
// versions do with their input queue; likewise at the release of a modifier
// in the frame that a key went down in, so that an instant Ctrl+C is seen
// with its Ctrl. Mouse buttons need no help: the SDL
// backend latches a click shorter than a frame itself.
#pragma once

#include <SDL.h>

#include <optional>
#include <vector>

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
  // A release is waiting for the next frame, which should come at once.
  bool has_pending() const { return pending_.has_value(); }

 private:
  std::optional<SDL_Event> pending_;
  std::vector<SDL_Scancode> pressed_;  // keys that went down in this frame
};

}  // namespace audimark
