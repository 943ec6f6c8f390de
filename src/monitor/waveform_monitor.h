// The waveform monitor in the bottom panel: what the tone engine just sent
// to the sound card. Main thread only; takes the state's lock in short
// spells and never draws while holding it.
#pragma once

#include "window/tone_app.h"

namespace audimark {

inline constexpr float MONITOR_HEIGHT = 360.0f;  // points

void show_waveform_monitor(ToneApp& app);

}  // namespace audimark
