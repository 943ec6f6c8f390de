// The guided check in the window: its button and options in the ears' row,
// its panel below the strip, its keys (G starts; Space answers; Left and
// Right answer the headphone check; Escape stops), and the fixed text that
// stands for the monitor while it runs. Main thread only.
//
// Blind by design: while a check runs nothing drawn depends on whether a
// tone sounds. The title is fixed, the progress line changes between
// frequencies only, and levels change when a threshold is found, at the end
// of an answer window.
#pragma once

#include <string>

#include "gui/tone_app.h"

namespace audimark {

// "Audimark - guided check, left ear" (right ear, both ears).
std::string check_title(Ear ear);

// What the window says after a check; the summary line's texts.
inline constexpr const char* WRONG_SIDE_NOTE = "Heard on the other side: the headphones may be on the wrong way round";
inline constexpr const char* MONITOR_HIDDEN_NOTE =
    "The monitor is hidden during the guided check, so that nothing on screen shows when a tone plays.";

// "Guided check", "All columns" and "Pulsed", in the ears' row; G starts too.
void show_check_start(ToneApp& app, FrameServices& services);

// Starts a check of the chosen ear, unless one runs.
void start_guided_check(ToneApp& app, FrameServices& services);

// The running check's panel in the monitor's place, its keys, and the
// check's step for this frame. The bottom panel comes first in a frame, so
// a result shows in the same frame's strip and chart.
void show_check_panel(ToneApp& app, FrameServices& services);

// After a check, its outcome below the strip.
void show_check_summary(const ToneApp& app);

}  // namespace audimark
