// The guided check's room watch in the window: the default input opened
// when a check starts and closed when it ends, its levels taken every
// frame, presentations made in noise played again, a pause when the room
// stays loud, and the panel's line about it. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "check/room_level.h"
#include "check/room_watch.h"

namespace audimark {

struct ToneApp;

inline constexpr const char* LISTENING_NOTE = "Listening to the room";
inline constexpr const char* ROOM_TOO_LOUD_NOTE = "The room is too loud for a hearing check just now";
inline constexpr const char* ROOM_GO_ON_NOTE = "Click in the window or press any key but Space to go on.";
// No block for this long: the input has stopped.
inline constexpr double ROOM_SILENT_INPUT_SECONDS = 2.0;

struct RoomListening {
  std::shared_ptr<RoomChannel> channel;
  std::unique_ptr<RoomInput> input;  // stops its callbacks before the channel goes
  RoomWatch watch;
  // Why the room is not watched, said once on the panel; empty while it is.
  std::string not_watched;
  // The check paused because the room stayed loud.
  bool too_loud = false;
  double last_block_at = 0.0;  // the check's clock
  bool listening() const { return input != nullptr; }
};

// Opens the default input for a check that has just started.
void start_listening(ToneApp& app, double now);
// Closes it, with the reason to say, if any.
void stop_listening(RoomListening& room, std::string why = {});

// Before the check's step: the blocks that came in, the band to leave out,
// and the presentation whose window has closed voided if the room was loud
// during it; the check paused when that happened too often in a row.
void listen_to_room(ToneApp& app, double now);

// While the room is listened to, a presentation whose window has closed
// waits for the rest of its judging: when to look again, if it does.
std::optional<double> room_hold(const ToneApp& app, double now);

// The panel's line: "Listening to the room" with its switch, or why not.
void show_room_line(ToneApp& app);

}  // namespace audimark
