// A slider held with the mouse in a frame with no pointer position.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

namespace audimark {

// SDL's backend gives ImGui no pointer position in a frame where the window
// has neither the pointer nor the keyboard, as during a drag past the
// window's edge while another window has the keyboard. ImGui's sliders read
// that as one of their ends; the slider just drawn keeps its value instead.
inline bool pointer_lost_while_held() {
  const ImGuiContext& g = *GImGui;
  return ImGui::IsItemActive() && g.ActiveIdSource == ImGuiInputSource_Mouse && !ImGui::IsMousePosValid();
}

}  // namespace audimark
