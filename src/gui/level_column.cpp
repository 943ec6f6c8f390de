// One frequency's column: its label and level slider, and what a change of
// level sets off (the burst, the window's title), from the mouse and from
// the keyboard alike.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tone/saturate.h"
#include "gui/layout.h"
#include "gui/scale.h"

namespace audimark {

std::string burst_title(std::int32_t frequency_hz, std::int32_t level_db, Ear ear) {
  char text[80];
  std::snprintf(text, sizeof text, "Audimark - %d Hz @ -%d dB%s", frequency_hz, level_db, ear_suffix(ear));
  return text;
}

void show_level_column(ToneApp& app, FrameServices& services, std::size_t index, bool take_focus) {
  const std::int32_t frequency = TEST_FREQUENCIES_HZ[index];
  std::int32_t& level = app.levels_db()[index];
  // A tone the output cannot carry is greyed and takes no input: it keeps
  // its level for an output that can.
  const bool playable = app.playable(index);
  ImGui::PushID(static_cast<int>(index));
  ImGui::BeginDisabled(!playable);
  // Labels of every column start on the same baseline as those after the first.
  ImGui::AlignTextToFramePadding();

  char text[64];
  std::snprintf(text, sizeof text, "%d\n-%d dB", frequency, level);
  ImGui::TextUnformatted(text);

  // ImGui sliders have no step: snap to whole dB, and count it as a change
  // only when the snapped value moved, so a drag within one step sets nothing.
  double value = level;
  const double before = value;
  const double lowest = 0.0, highest = MAX_LEVEL_DB;
  ImGui::BeginGroup();
  ImGuiContext& g = *GImGui;
  const bool held_before = g.ActiveId != 0 && g.ActiveId == ImGui::GetID("##level");
  const bool moved = ImGui::VSliderScalar("##level", ImVec2(ImGui::GetFrameHeight(), pt(LEVEL_SLIDER_LENGTH)),
                                          ImGuiDataType_Double, &value, &lowest, &highest, "");
  value = std::round(value);
  if (held_before && g.ActiveIdSource == ImGuiInputSource_Nav && g.ActiveId == ImGui::GetItemID()) {
    // Held from the keyboard: one decibel for every press and every repeat
    // of a held key, at ImGui's key-repeat delay and rate. The slider's own
    // step would be a hundredth of the range, repeated faster than a
    // listener can follow.
    const ImGuiIO& io = ImGui::GetIO();
    auto presses = [&](ImGuiKey key) {
      return ImGui::GetKeyPressedAmount(io.KeyMap[key], io.KeyRepeatDelay, io.KeyRepeatRate);
    };
    value = std::clamp(before + presses(ImGuiKey_UpArrow) - presses(ImGuiKey_DownArrow), lowest, highest);
  }
  const bool slider_changed = moved && value != before;
  const bool hovered = ImGui::IsItemHovered();
  // ImGui lets go of a slider on Space and Escape; Enter too, as in any toolkit.
  if (held_before && (ImGui::IsKeyPressedMap(ImGuiKey_Enter, false) || ImGui::IsKeyPressedMap(ImGuiKey_KeyPadEnter, false)))
    ImGui::ClearActiveID();
  if (take_focus) focus_last_item();
  ImGui::EndGroup();

  if (hovered && playable) {
    // One step per frame, however many notches. With Shift the wheel scrolls
    // the strip sideways instead, so it has no vertical component.
    const float wheel = ImGui::GetIO().KeyShift ? 0.0f : ImGui::GetIO().MouseWheel;
    if (wheel > 0.0f) value = std::max(value - 1.0, 0.0);
    if (wheel < 0.0f) value = std::min(value + 1.0, highest);
  }

  const std::int32_t n = saturating_cast<std::int32_t>(std::round(value));  // halves away from zero
  if (playable && (n != level || slider_changed)) {
    app.set_level(index, std::clamp(n, 0, MAX_LEVEL_DB));
    // The output may have changed under the program: the title names only
    // what was played.
    const bool sounding = app.start_tone(index);
    services.request_repaint_after(REPAINT_INTERVAL_MS);  // the monitor follows the burst
    if (sounding)
      services.set_window_title(burst_title(frequency, app.levels_db()[index], app.ear));
    else if (app.playable(index))
      services.set_window_title(SILENT_TITLE);
  }
  ImGui::EndDisabled();
  ImGui::PopID();
}

}  // namespace audimark
