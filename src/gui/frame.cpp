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
#include "gui/window_plan.h"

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
  if (height < 1.0f) return 0.0f;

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
  // Above the panels, and first: while it asks, the keys are its own.
  show_clear_dialog(app, services);
  // The window shared out by what the last frame measured.
  const WindowPlan plan = plan_window(layout_inputs(app));

  // Without input only the monitor's trace moves: repaint while it does. A
  // column that starts a burst asks for its own repaint.
  std::optional<ScreenRect> live;
  const float monitor_height =
      bottom_panel("##monitor_panel", plan.bottom_height, [&] { live = show_monitor_panel(app, services); });
  if (live) {
    services.request_repaint_after(REPAINT_INTERVAL_MS);
    services.limit_repaints_to(*live);
  }
  // Sound is back: the title no longer says that nothing plays.
  if (app.silent_title_shown && app.no_output().empty()) {
    services.set_window_title(APP_TITLE);
    app.silent_title_shown = false;
  }
  central_panel("##central_panel", monitor_height, [&] { show_central_panel(app, services, plan); });
  // What this frame measured shares the window out differently (a line
  // came or went): the next frame follows at once, and not with whatever
  // input or tone comes next, which the change would then give away.
  const WindowPlan measured = plan_window(layout_inputs(app));
  if (measured.text_height != plan.text_height || measured.bottom_height != plan.bottom_height ||
      measured.chart_height != plan.chart_height || measured.slider_length != plan.slider_length)
    services.request_repaint_after(REPAINT_INTERVAL_MS);
}

}  // namespace audimark
