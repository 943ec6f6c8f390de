// One frame of the window (update): the monitor's panel along the bottom,
// the central panel above it, and what the frame asks of the shell (when to
// repaint, and which region).
#include <imgui.h>

#include <algorithm>
#include <optional>

#include "gui/clear_levels.h"
#include "gui/layout.h"
#include "gui/waveform_monitor.h"
#include "gui/tone_app.h"
#include "gui/scale.h"

namespace audimark {

namespace {

constexpr ImGuiWindowFlags PANEL_FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus;

// A panel along the bottom edge, `height` tall but never taller than the
// window. Not resizable. Returns its height.
template <class Body>
float bottom_panel(const char* id, float height, Body&& body) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  height = std::min(height, viewport->WorkSize.y);

  ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x, viewport->WorkPos.y + viewport->WorkSize.y - height));
  ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x, height));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin(id, nullptr, PANEL_FLAGS | ImGuiWindowFlags_NoScrollbar);
  const ImVec2 top_left = ImGui::GetWindowPos();
  ImGui::GetWindowDrawList()->AddLine(top_left, ImVec2(top_left.x + ImGui::GetWindowWidth(), top_left.y),
                                      ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
  body();
  ImGui::End();
  ImGui::PopStyleVar(2);
  return height;
}

// Everything above the bottom panel; nothing when no height is left.
// Returns what its body says it needs.
template <class Body>
float central_panel(const char* id, float bottom_height, Body&& body) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const float height = viewport->WorkSize.y - bottom_height;
  if (height < 1.0f) return 0.0f;
  ImGui::SetNextWindowPos(viewport->WorkPos);
  ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x, height));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin(id, nullptr, PANEL_FLAGS | ImGuiWindowFlags_NoScrollbar);
  const float needs = body();
  ImGui::End();
  ImGui::PopStyleVar(2);
  return needs;
}

}  // namespace

void update(ToneApp& app, FrameServices& services) {
  // Above the panels, and first: while it asks, the keys are its own.
  show_clear_dialog(app, services);
  // The monitor is as tall as it may be while the chart keeps its least
  // height above it, going by what the central panel needed last frame.
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const ImGuiID needs_key = ImGui::GetID("##central_needs");
  // Where even the least monitor leaves the chart too little, the sliders
  // grow shorter, down to their least.
  const float room = ImGui::GetMainViewport()->WorkSize.y - memory->GetFloat(needs_key, 0.0f);
  const float full = pt(MONITOR_HEIGHT + 2 * MONITOR_ROW_SPACE) + 2 * ImGui::GetStyle().WindowPadding.y;
  const float monitor = std::clamp(room, pt(MONITOR_PANEL_LEAST_HEIGHT), full);
  const float short_by = std::max(pt(MONITOR_PANEL_LEAST_HEIGHT) - room, 0.0f);
  const float slider_length = std::max(pt(LEVEL_SLIDER_LENGTH) - short_by, pt(LEVEL_SLIDER_LEAST_LENGTH));

  // Without input only the monitor's trace moves: repaint while it does. A
  // column that starts a burst asks for its own repaint.
  std::optional<ScreenRect> live;
  const float monitor_height =
      bottom_panel("##monitor_panel", monitor, [&] { live = show_monitor_panel(app, services); });
  if (live) {
    services.request_repaint_after(REPAINT_INTERVAL_MS);
    services.limit_repaints_to(*live);
  }
  // Sound is back: the title no longer says that nothing plays.
  if (app.silent_title_shown && app.no_output().empty()) {
    services.set_window_title(APP_TITLE);
    app.silent_title_shown = false;
  }
  const float needs = central_panel("##central_panel", monitor_height, [&] { return show_central_panel(app, services, slider_length); });
  memory->SetFloat(needs_key, needs);
}

}  // namespace audimark
