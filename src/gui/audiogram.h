// The audiogram below the strip: every level the listener has set, both
// ears at once. Main thread only; it reads the application record and owns
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/tone_app.h"

namespace audimark {

// Below this height (points) the chart is left out: the strip and the
// monitor keep their room.
inline constexpr float AUDIOGRAM_MIN_HEIGHT = 120.0f;

struct AudiogramPoint {
  Ear ear;
  std::size_t index;  // into TEST_FREQUENCIES_HZ
  std::int32_t level_db;
  bool operator==(const AudiogramPoint&) const = default;
};

// The levels the listener has set, ear by ear (Both, Left, Right), each in
// frequency order; a column never touched in an ear is no result there.
std::vector<AudiogramPoint> audiogram_points(const ToneApp& app);

// Draws the chart, with an earlier check's levels faded behind today's, into
// the space left in the current window less `room_below` (pixels), if there
// is enough of it.
void show_audiogram(const ToneApp& app, float room_below = 0.0f);

}  // namespace audimark
