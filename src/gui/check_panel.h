// The guided check in the window: its button and options in the ears' row,
// its panel below the strip, its keys (G starts; Space answers; Left and
// Right answer the headphone check; Escape stops), and the fixed text that
// stands for the monitor while it runs. Main thread only.
//
// Blind by design: while a check runs nothing drawn depends on whether a
// tone sounds. The title is fixed, the progress line changes between
// frequencies only, levels change when a threshold is found, at the end of
// an answer window, and every press is acknowledged alike, except one after
// a silent trial, which says that no tone was played.
#pragma once

#include <string>
#include <vector>

#include "gui/tone_app.h"

namespace audimark {

// The ears G checks: Left or Right as chosen; with Both on a stereo output
// the right ear and then the left; on one channel both together.
std::vector<Ear> ears_to_check(const ToneApp& app);

// "Audimark - guided check, left ear" (right ear, both ears, right then left ear).
std::string check_title(const std::vector<Ear>& ears);

// What the panel says.
inline constexpr const char* WRONG_SIDE_NOTE = "Heard on the other side: the headphones may be on the wrong way round";
inline constexpr const char* MONITOR_HIDDEN_NOTE =
    "The monitor is hidden during the guided check, so that nothing on screen shows when a tone plays.";
inline constexpr const char* ONE_CHANNEL_NOTE = "This output has one channel: the check tests both ears together.";
inline constexpr const char* LOOKED_AWAY_NOTE =
    "Paused: the window lost the keyboard, so the tone in progress counts for nothing. Click in the window or press "
    "any key but Space to go on.";
inline constexpr const char* PRESS_NOTE = "Press received";
inline constexpr const char* FALSE_ALARM_NOTE = "No tone was played just then";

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
