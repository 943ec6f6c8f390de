// What the two panels hold: the heading and the strip of level columns
// above, the waveform monitor's row below.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <imgui.h>

#include "gui/tone_app.h"
#include "gui/window_plan.h"

namespace audimark {

// The smallest window, in points, at which nothing overlaps, every control
// can be reached and the chart is drawn.
inline constexpr float MIN_WINDOW_WIDTH = 760.0f;
inline constexpr float MIN_WINDOW_HEIGHT = 700.0f;

inline constexpr float MONITOR_ROW_SPACE = 4.0f;    // points above and below the monitor
// The columns' labels where the body size would not fit all 33 across.
inline constexpr float COMPACT_LABEL_SIZE = 12.0f;  // points
inline constexpr float EAR_BUTTON_WIDTH = 64.0f;      // points
inline constexpr float LOUDEST_SLIDER_WIDTH = 96.0f;  // points

// The notices that no sound goes out, and that the louder range is on.
inline const ImVec4 NOTICE_COLOUR{1.0f, 0.35f, 0.25f, 1.0f};
// An ear button not chosen, under the pointer or the keyboard's focus.
inline const ImVec4 UNCHOSEN_HOVERED{0.26f, 0.30f, 0.36f, 1.0f};
// The volume warning before the first tone.
inline const ImVec4 CAUTION_COLOUR{0.95f, 0.78f, 0.3f, 1.0f};
inline constexpr const char* VOLUME_WARNING =
    "Before the first tone, turn the system volume down to a quarter or less, and keep it there: a later check "
    "compares only at the same volume.";
inline constexpr const char* LOUDER_RANGE_NOTICE = "Louder range: up to full scale";
inline constexpr const char* LOUDER_RANGE_QUESTION =
    "The louder range lets the sliders play up to full scale, 20 dB louder than Loudest allows now: the loudest "
    "your sound card can play. Turn the system volume down first. Open it for this run?";
// The bottom panel after a guided check, until a slider plays again: the
// chart has its height.
inline constexpr const char* MONITOR_FOLDED_NOTE = "The monitor comes back with the next tone from a slider.";
// What the Loudest box reads while the louder range is on: it limits no slider.
inline constexpr const char* LOUDEST_OFF_TEXT = "no limit";

// What the frame measured last time and the window's size, for plan_window.
LayoutInputs layout_inputs(const ToneApp& app);
// Fills the central panel as `plan` shares it out.
void show_central_panel(ToneApp& app, FrameServices& services, const WindowPlan& plan);
// The ears' row; `take_focus` gives an ear's button the keyboard focus.
void show_ear_choice(ToneApp& app, FrameServices& services, std::optional<std::size_t> take_focus);
// The ear typed this frame (B, L or R, either case), if any.
std::optional<Ear> ear_key();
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
// slider gets the keyboard focus, shown and scrolled into view. The label
// in `label_font`, the current one when none.
void show_level_column(ToneApp& app, FrameServices& services, std::size_t index, float slider_length,
                       bool take_focus = false, ImFont* label_font = nullptr);

}  // namespace audimark
