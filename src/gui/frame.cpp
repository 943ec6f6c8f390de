// One frame of the window (update): the monitor's panel along the bottom,
// the central panel above it, and what the frame asks of the shell (when to
// repaint, and which region).
#include <imgui.h>

#include <algorithm>
#include <optional>

#include "gui/layout.h"
#include "gui/tone_app.h"
#include "gui/scale.h"

namespace audimark {

namespace {

constexpr ImGuiWindowFlags PANEL_FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus;

// A panel along the bottom edge, as tall as its contents last needed but
// never below `min_height`, and never taller than the window. Not resizable.
// Returns its height.
template <class Body>
float bottom_panel(const char* id, float min_height, Body&& body) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const ImGuiID key = ImGui::GetID(id);
  const float height = std::min(std::max(memory->GetFloat(key, min_height), min_height), viewport->WorkSize.y);

  ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x, viewport->WorkPos.y + viewport->WorkSize.y - height));
  ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x, height));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin(id, nullptr, PANEL_FLAGS);
  const ImVec2 top_left = ImGui::GetWindowPos();
  ImGui::GetWindowDrawList()->AddLine(top_left, ImVec2(top_left.x + ImGui::GetWindowWidth(), top_left.y),
                                      ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
  body();
  const float used = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + ImGui::GetStyle().WindowPadding.y;
  ImGui::End();
  ImGui::PopStyleVar(2);
  memory->SetFloat(key, used);
  return height;
}

// Everything above the bottom panel; nothing when no height is left.
template <class Body>
void central_panel(const char* id, float bottom_height, Body&& body) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const float height = viewport->WorkSize.y - bottom_height;
  if (height < 1.0f) return;
  ImGui::SetNextWindowPos(viewport->WorkPos);
  ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x, height));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin(id, nullptr, PANEL_FLAGS | ImGuiWindowFlags_NoScrollbar);
  body();
  ImGui::End();
  ImGui::PopStyleVar(2);
}

}  // namespace

void update(ToneApp& app, FrameServices& services) {
  // Without input only the monitor's trace moves: repaint while it does. A
  // column that starts a burst asks for its own repaint.
  std::optional<ScreenRect> live;
  const float monitor_height =
      bottom_panel("##monitor_panel", pt(MONITOR_PANEL_MIN_HEIGHT), [&] { live = show_monitor_panel(app, services); });
  if (live) {
    services.request_repaint_after(REPAINT_INTERVAL_MS);
    services.limit_repaints_to(*live);
  }
  // Sound is back: the title no longer says that nothing plays.
  if (app.silent_title_shown && app.no_output().empty()) {
    services.set_window_title(APP_TITLE);
    app.silent_title_shown = false;
  }
  central_panel("##central_panel", monitor_height, [&] { show_central_panel(app, services); });
}

}  // namespace audimark
