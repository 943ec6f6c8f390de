// One frequency's column: its label and level slider, and what a change of
// level sets off (the burst, the window's title), from the mouse and from
// the keyboard alike.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tone/saturate.h"
#include "gui/clear_levels.h"
#include "gui/held_slider.h"
#include "gui/layout.h"
#include "gui/palette.h"
#include "gui/scale.h"

namespace audimark {

std::string burst_title(std::int32_t frequency_hz, std::int32_t level_db, Ear ear) {
  char text[80];
  std::snprintf(text, sizeof text, "Audimark - %d Hz @ -%d dB%s", frequency_hz, level_db, ear_suffix(ear));
  return text;
}

namespace {

// The part of a slider beyond the loudest level allowed, at its bottom end
// below the handle's place at the limit: hatched over, out of reach.
void draw_out_of_reach(const ImRect& frame, std::int32_t limit_db) {
  if (limit_db <= 0) return;
  const float grab = ImGui::GetStyle().GrabMinSize;
  // Where the handle's centre stands at the limit; ImGui maps the range onto
  // the frame less the handle and its padding.
  const float pad = 2.0f;
  const float usable = frame.GetHeight() - 2 * pad - grab;
  const float y = frame.Max.y - pad - grab / 2 - usable * static_cast<float>(limit_db) / MAX_LEVEL_DB;
  const ImRect out(ImVec2(frame.Min.x, std::round(y + grab / 2)), frame.Max);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(out.Min, out.Max, IM_COL32(0, 0, 0, 150));
  draw->PushClipRect(out.Min, out.Max, true);
  const float step = pt(6.0f);
  for (float x = out.Min.x - out.GetHeight(); x < out.Max.x; x += step)
    draw->AddLine(ImVec2(x, out.Max.y), ImVec2(x + out.GetHeight(), out.Min.y), IM_COL32(120, 120, 130, 110), 1.0f);
  draw->PopClipRect();
}

// What a move from `before` to `wanted` sets when nothing may be louder than
// `limit`: the move, where it stays within; the limit, where it goes
// beyond; and nothing at all where the level already lay beyond it (set
// while the louder range was on) and the move is louder still.
double within_limit(double before, double wanted, double limit) {
  if (wanted >= limit || wanted == before) return wanted;
  return wanted < before && before <= limit ? before : limit;
}

}  // namespace

void show_level_column(ToneApp& app, FrameServices& services, std::size_t index, float slider_length,
                       bool take_focus, ImFont* label_font) {
  const std::int32_t frequency = TEST_FREQUENCIES_HZ[index];
  const std::int32_t level = app.levels_db()[index];
  // A tone the output cannot carry is greyed and takes no input: it keeps
  // its level for an output that can.
  const bool playable = app.playable(index);
  ImGui::PushID(static_cast<int>(index));
  ImGui::BeginDisabled(!playable);
  // Labels of every column start on the same baseline as those after the first.
  ImGui::AlignTextToFramePadding();

  // A level not set this run is no result yet: dimmed, so that it does not
  // read like one set to the same figure.
  char text[64];
  std::snprintf(text, sizeof text, "%d\n-%d dB", frequency, level);
  const bool is_set = app.results.has(app.ear, index);
  if (!is_set) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
  if (label_font != nullptr) ImGui::PushFont(label_font);
  ImGui::TextUnformatted(text);
  const ImVec2 column_top_left = ImGui::GetItemRectMin();
  if (label_font != nullptr) ImGui::PopFont();
  if (!is_set) ImGui::PopStyleColor();

  // ImGui sliders have no step: snap to whole dB, and count it as a change
  // only when the snapped value moved, so a drag within one step sets nothing.
  // The slider spans the whole range; whatever lies beyond the loudest level
  // allowed stops at it, so that the level shown is the level played.
  double value = level;
  const double before = value;
  const double lowest = 0.0, highest = MAX_LEVEL_DB;
  const double limit = app.slider_limit_db();
  const ImU32 ear = ear_colour(app.ear);
  ImGui::PushStyleColor(ImGuiCol_SliderGrab, ImGui::ColorConvertU32ToFloat4(ear));
  ImGui::PushStyleColor(ImGuiCol_SliderGrabActive, ImGui::ColorConvertU32ToFloat4(with_alpha(ear, 200)));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ImGui::ColorConvertU32ToFloat4(with_alpha(ear, 48)));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImGui::ColorConvertU32ToFloat4(with_alpha(ear, 80)));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImGui::ColorConvertU32ToFloat4(with_alpha(ear, 110)));
  ImGui::BeginGroup();
  ImGuiContext& g = *GImGui;
  const bool held_before = g.ActiveId != 0 && g.ActiveId == ImGui::GetID("##level");
  const bool moved = ImGui::VSliderScalar("##level", ImVec2(ImGui::GetFrameHeight(), slider_length),
                                          ImGuiDataType_Double, &value, &lowest, &highest, "");
  if (pointer_lost_while_held()) value = before;
  ImGui::PopStyleColor(5);
  draw_out_of_reach(g.LastItemData.Rect, app.slider_limit_db());
  value = within_limit(before, std::round(value), limit);
  if (held_before && g.ActiveIdSource == ImGuiInputSource_Nav && g.ActiveId == ImGui::GetItemID()) {
    // Held from the keyboard: one decibel for every press and every repeat
    // of a held key, at ImGui's key-repeat delay and rate. The slider's own
    // step would be a hundredth of the range, repeated faster than a
    // listener can follow.
    const ImGuiIO& io = ImGui::GetIO();
    auto presses = [&](ImGuiKey key) {
      return ImGui::GetKeyPressedAmount(io.KeyMap[key], io.KeyRepeatDelay, io.KeyRepeatRate);
    };
    value = within_limit(before, std::min(before + presses(ImGuiKey_UpArrow) - presses(ImGuiKey_DownArrow), highest),
                         limit);
  }
  const bool slider_changed = moved && value != before;
  const bool hovered = ImGui::IsItemHovered();
  const bool focused = g.NavId == ImGui::GetItemID() && !g.NavDisableHighlight;
  // ImGui lets go of a slider on Space and Escape; Enter too, as in any toolkit.
  if (held_before && (ImGui::IsKeyPressedMap(ImGuiKey_Enter, false) || ImGui::IsKeyPressedMap(ImGuiKey_KeyPadEnter, false)))
    ImGui::ClearActiveID();
  if (take_focus) focus_last_item();
  ImGui::EndGroup();
  // A stray result undone: Delete on the focused slider, or a right-click
  // anywhere on the column, asks whether to clear it.
  const bool right_click = ImGui::IsMouseClicked(ImGuiMouseButton_Right) && ImGui::IsWindowHovered() &&
                           ImGui::IsMouseHoveringRect(column_top_left, ImGui::GetItemRectMax());
  if (playable && (right_click || (focused && ImGui::IsKeyPressedMap(ImGuiKey_Delete, false)))) ask_to_clear(app, index);

  if (hovered && playable) {
    // One step per frame, however many notches. With Shift the wheel scrolls
    // the strip sideways instead, so it has no vertical component.
    const float wheel = ImGui::GetIO().KeyShift ? 0.0f : ImGui::GetIO().MouseWheel;
    if (wheel > 0.0f) value = within_limit(before, std::max(value - 1.0, lowest), limit);
    if (wheel < 0.0f) value = within_limit(before, std::min(value + 1.0, highest), limit);
  }

  const std::int32_t n = saturating_cast<std::int32_t>(std::round(value));  // halves away from zero
  if (playable && (n != level || slider_changed)) {
    const std::int32_t set = std::clamp(n, 0, MAX_LEVEL_DB);
    // The title names only what was played, in the ear it was stored for.
    const bool sounding = app.play_level(index, set);
    services.request_repaint_after(REPAINT_INTERVAL_MS);  // the monitor follows the burst
    if (sounding) {
      services.set_window_title(burst_title(frequency, set, app.ear));
      app.silent_title_shown = false;
    } else if (app.playable(index)) {
      services.set_window_title(SILENT_TITLE);
      app.silent_title_shown = true;
    }
  }
  ImGui::EndDisabled();
  ImGui::PopID();
}

}  // namespace audimark
