#include "gui/layout.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>

#include "gui/waveform_monitor.h"
#include "gui/scale.h"

namespace audimark {

namespace {

// Which slider the keyboard focus goes to this frame, if ImGui would not put
// it there itself. ImGui 1.86 never tabs to a vertical slider, and it gives
// the first slider a hidden focus when the window appears, so a first arrow
// would skip past 25 Hz. Tab and Shift+Tab step through the sliders; until a
// slider has been used, the first Tab or arrow lands on 25 Hz.
std::optional<std::size_t> keyboard_focus_target(ImGuiStorage& memory, ImGuiID used_key) {
  const ImGuiContext& g = *GImGui;
  const ImGuiIO& io = ImGui::GetIO();
  auto slider_id = [](std::size_t i) {
    ImGui::PushID(static_cast<int>(i));
    const ImGuiID id = ImGui::GetID("##level");
    ImGui::PopID();
    return id;
  };
  std::optional<std::size_t> focused;
  for (std::size_t i = 0; i < FREQUENCY_COUNT && !g.NavDisableHighlight; ++i)
    if (g.NavId == slider_id(i)) focused = i;

  const bool used = memory.GetBool(used_key);
  memory.SetBool(used_key, used || g.ActiveId != 0 || !g.NavDisableHighlight);
  if (ImGui::IsKeyPressedMap(ImGuiKey_Tab) && !io.KeyCtrl && !io.KeyAlt) {
    if (!focused) return 0;
    const std::size_t step = io.KeyShift ? FREQUENCY_COUNT - 1 : 1;
    return (*focused + step) % FREQUENCY_COUNT;
  }
  const bool arrow = ImGui::IsKeyPressedMap(ImGuiKey_LeftArrow) || ImGui::IsKeyPressedMap(ImGuiKey_RightArrow) ||
                     ImGui::IsKeyPressedMap(ImGuiKey_UpArrow) || ImGui::IsKeyPressedMap(ImGuiKey_DownArrow);
  if (!used && arrow && g.ActiveId == 0) {
    ImGui::NavMoveRequestCancel();
    return 0;
  }
  return std::nullopt;
}

}  // namespace

void show_central_panel(ToneApp& app, FrameServices& services) {
  ImGui::PushFont(font_of_size(HEADING_FONT_SIZE));
  ImGui::TextUnformatted(APP_TITLE);
  ImGui::PopFont();
  ImGui::Separator();

  // The strip is as tall as one column, plus the scroll bar when the columns
  // overflowed last frame; it scrolls horizontally only.
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImGuiID strip_id = ImGui::GetID("##strip");
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const float column_height =
      2.0f * ImGui::GetTextLineHeight() + 2.0f * style.FramePadding.y + style.ItemSpacing.y + pt(LEVEL_SLIDER_LENGTH);
  const float height = column_height + (memory->GetBool(strip_id) ? style.ScrollbarSize : 0.0f);

  // Every column as wide as the widest label, so that no slider moves when
  // a label to its left changes width (-9 dB to -10 dB).
  const float column_width = std::max(ImGui::CalcTextSize("16000").x, ImGui::CalcTextSize("-120 dB").x);
  ImGui::BeginChild(strip_id, ImVec2(0.0f, height), false, ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NavFlattened);
  const std::optional<std::size_t> focus = keyboard_focus_target(*memory, ImGui::GetID("##keyboard_used"));
  for (std::size_t i = 0; i < TEST_FREQUENCIES_HZ.size(); ++i) {
    const float x = ImGui::GetCursorPosX();
    ImGui::BeginGroup();
    show_level_column(app, services, i, focus == i);
    ImGui::EndGroup();
    ImGui::SameLine(x + std::max(column_width, ImGui::GetItemRectSize().x), style.ItemSpacing.x);
    ImGui::Dummy(ImVec2(pt(COLUMN_SPACE), 0.0f));
    ImGui::SameLine(0.0f, 0.0f);
  }
  ImGui::NewLine();
  const bool overflowing = ImGui::GetCurrentWindow()->ScrollbarX;
  ImGui::EndChild();
  memory->SetBool(strip_id, overflowing);
}

std::optional<ScreenRect> show_monitor_panel(ToneApp& app) {
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pt(MONITOR_ROW_SPACE));
  ImGui::BeginGroup();
  const std::optional<ScreenRect> live = show_waveform_monitor(*app.state);
  ImGui::EndGroup();
  ImGui::Dummy(ImVec2(0.0f, pt(MONITOR_ROW_SPACE)));
  return live;
}

}  // namespace audimark
