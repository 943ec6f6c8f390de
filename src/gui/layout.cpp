#include "gui/layout.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "gui/waveform_monitor.h"
#include "gui/ui.h"

namespace audimark {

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
  ImGui::BeginChild(strip_id, ImVec2(0.0f, height), false, ImGuiWindowFlags_HorizontalScrollbar);
  for (std::size_t i = 0; i < TEST_FREQUENCIES_HZ.size(); ++i) {
    const float x = ImGui::GetCursorPosX();
    ImGui::BeginGroup();
    show_level_column(app, services, i);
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

void show_monitor_panel(ToneApp& app) {
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pt(MONITOR_ROW_SPACE));
  ImGui::BeginGroup();
  show_waveform_monitor(*app.state);
  ImGui::EndGroup();
  ImGui::Dummy(ImVec2(0.0f, pt(MONITOR_ROW_SPACE)));
}

}  // namespace audimark
