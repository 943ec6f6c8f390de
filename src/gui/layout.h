// What the two panels hold: the heading and the strip of level columns
// above, the waveform monitor's row below.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <imgui.h>

#include "gui/tone_app.h"

namespace audimark {

// The smallest window, in points, at which nothing overlaps, every control
// can be reached and the chart is drawn.
inline constexpr float MIN_WINDOW_WIDTH = 760.0f;
inline constexpr float MIN_WINDOW_HEIGHT = 700.0f;

inline constexpr float COLUMN_SPACE = 6.0f;         // points after every column
inline constexpr float MONITOR_ROW_SPACE = 4.0f;    // points above and below the monitor
inline constexpr float LEVEL_SLIDER_LENGTH = 200.0f;  // points, where the window has room
inline constexpr float LEVEL_SLIDER_LEAST_LENGTH = 120.0f;  // points, before the chart is left out
inline constexpr float EAR_BUTTON_WIDTH = 64.0f;      // points
inline constexpr float LOUDEST_SLIDER_WIDTH = 96.0f;  // points

// The notices that no sound goes out, and that the louder range is on.
inline const ImVec4 NOTICE_COLOUR{1.0f, 0.35f, 0.25f, 1.0f};
// An ear button not chosen, under the pointer or the keyboard's focus.
inline const ImVec4 UNCHOSEN_HOVERED{0.26f, 0.30f, 0.36f, 1.0f};
// The volume warning before the first tone.
inline const ImVec4 CAUTION_COLOUR{0.95f, 0.78f, 0.3f, 1.0f};
inline constexpr const char* VOLUME_WARNING =
    "Turn the system volume down before the first tone: 0 dB is the loudest your sound card can play.";
inline constexpr const char* LOUDER_RANGE_NOTICE = "Louder range: up to full scale";

// `slider_length` in pixels. Returns the height the panel needs with the
// chart at its least and the sliders at their full length.
float show_central_panel(ToneApp& app, FrameServices& services, float slider_length);
// Which columns this output cannot carry, and why ("8-16 kHz: this output
// runs at 16 kHz"); empty when it carries them all.
std::string unplayable_note(const ToneApp& app);
// Where the monitor's trace moves on its own, if it does (see show_waveform_monitor).
// While a guided check runs, its panel stands in the monitor's place.
std::optional<ScreenRect> show_monitor_panel(ToneApp& app, FrameServices& services);

// Gives the item just drawn the keyboard focus, shown and scrolled into view.
void focus_last_item();

// One frequency's label and level slider; sets the level, starts the burst
// and renames the window when the user moves it. With `take_focus` the
// slider gets the keyboard focus, shown and scrolled into view.
void show_level_column(ToneApp& app, FrameServices& services, std::size_t index, float slider_length,
                       bool take_focus = false);

}  // namespace audimark
