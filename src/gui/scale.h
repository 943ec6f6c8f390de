// Points, the display scale and the embedded fonts.
//
// Every size the program names is in points; the shell sets the display's
// scale factor once before the first frame and everything is multiplied by
// it, ImGui's own style and the baked fonts included.
#pragma once

struct ImFont;
struct ImGuiIO;

namespace audimark {

// A rectangle of the window, in display units from its top-left corner.
struct ScreenRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

inline constexpr float BODY_FONT_SIZE = 15.0f;     // points
inline constexpr float HEADING_FONT_SIZE = 21.0f;  // points

void set_ui_scale(float scale);
float ui_scale();
inline float pt(float points) { return points * ui_scale(); }

// Sets up a fresh ImGui context the way the program runs it: no files, keyboard
// navigation, style scaled, DejaVu Sans baked at every size the window uses.
void configure_imgui(ImGuiIO& io);

// The baked font closest to `points` (scaled by the display).
ImFont* font_of_size(float points);

}  // namespace audimark
