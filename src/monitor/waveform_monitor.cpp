/*
 * Takes up the panel's full available width and MONITOR_HEIGHT points with an empty item.
 */
#include "monitor/waveform_monitor.h"

#include <imgui.h>

#include "window/ui.h"

namespace audimark {

void show_waveform_monitor(ToneApp&) {
  ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, pt(MONITOR_HEIGHT)));
}

}  // namespace audimark
