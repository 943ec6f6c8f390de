// The ears as the buttons, the chart's legend and the comparison name them.
#pragma once

#include <array>
#include <cstddef>

#include "tone/audio_state.h"

namespace audimark {

inline constexpr std::array<const char*, EAR_COUNT> EAR_NAMES = {"Both", "Left", "Right"};
inline constexpr const char* ear_name(Ear ear) { return EAR_NAMES[static_cast<std::size_t>(ear)]; }

}  // namespace audimark
