// Which key events may reach ImGui in the frame being fed.
//
// ImGui 1.86 keeps only whether a key is down, with no queue of presses: two
// changes of one key that reach it in the same frame cancel out, and the
// frame sees nothing. A press and its release (an instant tap from an
// accessibility tool) would never be seen; nor would a second quick tap
// whose press lands in the frame that hands over the first one's release,
// as it does while a slow frame is drawn. So a key changes at most once a
// frame, and the event that would change it again waits, with everything
// after it, for the next frame. Likewise the release of a modifier in a
// frame that a key went down in, so that an instant Ctrl+C is seen with its
// Ctrl. Plain state, without SDL: keys are its scancodes.
#pragma once

#include <algorithm>
#include <vector>

namespace audimark {

class KeyGate {
 public:
  void new_frame() {
    changed_.clear();
    went_down_ = false;
  }
  // Whether the event may go into this frame; if so, it is counted. A
  // repeat of a held key changes nothing and always goes.
  bool admits(int scancode, bool down, bool repeat, bool modifier) {
    if (repeat) return true;
    if (std::find(changed_.begin(), changed_.end(), scancode) != changed_.end()) return false;
    if (!down && modifier && went_down_) return false;
    changed_.push_back(scancode);
    went_down_ |= down;
    return true;
  }

 private:
  std::vector<int> changed_;  // keys that went down or up in this frame
  bool went_down_ = false;
};

}  // namespace audimark
