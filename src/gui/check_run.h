// The guided check as the window runs it: the listener's options, the
// procedure while it runs, and what it said at its end. Main thread only;
// part of the application record.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "check/guided_check.h"
#include "gui/room_listen.h"

namespace audimark {

struct CheckRun {
  CheckOptions options;
  // While a check runs (the headphone check included).
  std::optional<Check> check;
  // No sound goes out: the presentation in progress counted for nothing,
  // and the check waits for sound to come back.
  bool paused = false;
  // The output changes counted when the check last looked.
  std::uint64_t output_changes_seen = 0;
  // The window lost the keyboard, or was minimised or hidden: the
  // presentation in progress counted for nothing, and the check waits for
  // the listener to click in the window or press a key other than Space.
  bool looked_away = false;
  // The click that brought the check back is still held: it presses no button.
  bool resume_click_held = false;
  // The last press (ImGui's clock), for its acknowledgement; whether it
  // came after a silent trial, which the acknowledgement says.
  double pressed_at = -1.0e9;
  bool false_alarm = false;
  // The progress line, renewed between frequencies only.
  std::string progress;
  // A tone of this check has started.
  bool sounded = false;
  // Keyboard navigation as it was before the check took the keys.
  bool nav_keyboard = true;
  // The room, through the default input, while the check runs.
  RoomListening room;
  // After a check: its outcome in a line or two.
  std::string summary;
  // The procedure takes its random numbers from here.
  std::mt19937_64 random{std::random_device{}()};
  double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(random); }
};

}  // namespace audimark
