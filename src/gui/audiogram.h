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

// What the chart's numbers are, at the legend's end.
inline constexpr const char* CHART_CAPTION =
    "dB below the sound card's full scale, quieter higher: not hearing levels (dB HL)";

// Draws the chart, with an earlier check's levels faded behind today's,
// across the current window and `height` pixels tall, if that is enough.
void show_audiogram(const ToneApp& app, float height);

}  // namespace audimark
