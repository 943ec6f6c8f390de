// Colours the window's own drawings share (the monitor and the audiogram),
// beside ImGui's dark style.
#pragma once

#include <imgui.h>

#include "tone/audio_state.h"

namespace audimark {

inline constexpr ImU32 BORDER = IM_COL32(46, 46, 56, 255);
inline constexpr ImU32 GRID = IM_COL32(90, 90, 102, 160);
// The chart's plot, a shade lighter than the window.
inline constexpr ImU32 CHART_BACKGROUND = IM_COL32(24, 24, 30, 255);
inline constexpr ImU32 AXIS_LABEL = IM_COL32(190, 204, 230, 255);
// The audiogram's ears: left blue, right red, as on every audiogram; both
// in grey.
inline constexpr ImU32 LEFT_EAR_COLOUR = IM_COL32(66, 150, 250, 255);
inline constexpr ImU32 RIGHT_EAR_COLOUR = IM_COL32(235, 70, 70, 255);
inline constexpr ImU32 BOTH_EARS_COLOUR = IM_COL32(160, 160, 160, 255);

// The same colour at another opacity, 0 to 255.
inline constexpr ImU32 with_alpha(ImU32 colour, unsigned alpha) {
  return (colour & ~IM_COL32_A_MASK) | (alpha << IM_COL32_A_SHIFT);
}

inline constexpr ImU32 ear_colour(Ear ear) {
  return ear == Ear::Left ? LEFT_EAR_COLOUR : ear == Ear::Right ? RIGHT_EAR_COLOUR : BOTH_EARS_COLOUR;
}

}  // namespace audimark
