// The room's input through SDL's capture API: the default input device
// (the sound server's default source, Windows' default capture device),
// one channel of floats at the device's own rate where SDL can tell it.
// Each callback's samples become block levels on SDL's capture thread,
// timed by their count, and go to the main thread through the channel's
// ring; nothing else is kept.
#pragma once

#include <memory>

#include "check/room_level.h"

namespace audimark {

class SdlRoomInputs final : public RoomInputs {
 public:
  RoomOpened open(std::shared_ptr<RoomChannel> channel) override;
};

}  // namespace audimark
