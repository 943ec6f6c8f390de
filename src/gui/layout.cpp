#include "gui/layout.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <array>
#include <optional>
#include <vector>

#include "gui/audiogram.h"
#include "gui/check_panel.h"
#include "gui/earlier_view.h"
#include "gui/reading_view.h"
#include "gui/waveform_monitor.h"
#include "gui/scale.h"
#include "gui/window_plan.h"

namespace audimark {

namespace {

// Tab targets are the sliders' indices, then the ears' from this one on.
constexpr std::size_t FIRST_EAR_TARGET = FREQUENCY_COUNT;

// Which control the keyboard focus goes to this frame, if ImGui would not
// put it there itself: a slider's index, or FIRST_EAR_TARGET plus an ear's. ImGui
// 1.86 never tabs to a vertical slider or a button, and it gives the first
// slider a hidden focus when the window appears, so a first arrow would skip
// past 25 Hz. Tab and Shift+Tab step through the sliders, then the ears that
// can be chosen; until a slider has been used, the first Tab or arrow lands
// on 25 Hz.
std::optional<std::size_t> keyboard_focus_target(ImGuiStorage& memory, ImGuiID used_key,
                                                 const std::array<ImGuiID, EAR_COUNT>& ear_ids, const ToneApp& app) {
  const ImGuiContext& g = *GImGui;
  const ImGuiIO& io = ImGui::GetIO();
  auto slider_id = [](std::size_t i) {
    ImGui::PushID(static_cast<int>(i));
    const ImGuiID id = ImGui::GetID("##level");
    ImGui::PopID();
    return id;
  };
  std::vector<std::size_t> targets;
  std::optional<std::size_t> focused;  // its place among the targets
  for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) {
    if (!app.playable(i)) continue;
    if (!g.NavDisableHighlight && g.NavId == slider_id(i)) focused = targets.size();
    targets.push_back(i);
  }
  for (std::size_t e = 0; e < EAR_COUNT; ++e) {
    if (!app.stereo && e != 0) continue;
    if (!g.NavDisableHighlight && g.NavId == ear_ids[e]) focused = targets.size();
    targets.push_back(FIRST_EAR_TARGET + e);
  }

  if (app.checking()) return std::nullopt;  // the check takes the keys
  const bool used = memory.GetBool(used_key);
  memory.SetBool(used_key, used || g.ActiveId != 0 || !g.NavDisableHighlight);
  if (ImGui::IsKeyPressedMap(ImGuiKey_Tab) && !io.KeyCtrl && !io.KeyAlt) {
    if (!focused) return targets.front();
    const std::size_t step = io.KeyShift ? targets.size() - 1 : 1;
    return targets[(*focused + step) % targets.size()];
  }
  const bool arrow = ImGui::IsKeyPressedMap(ImGuiKey_LeftArrow) || ImGui::IsKeyPressedMap(ImGuiKey_RightArrow) ||
                     ImGui::IsKeyPressedMap(ImGuiKey_UpArrow) || ImGui::IsKeyPressedMap(ImGuiKey_DownArrow);
  if (!used && arrow && g.ActiveId == 0) {
    ImGui::NavMoveRequestCancel();
    return targets.front();
  }
  return std::nullopt;
}

}  // namespace

void focus_last_item() {
  ImGuiContext& g = *GImGui;
  if (g.ActiveId != 0 && g.ActiveId != g.LastItemData.ID) ImGui::ClearActiveID();
  ImGui::SetFocusID(g.LastItemData.ID, ImGui::GetCurrentWindow());
  g.NavDisableHighlight = false;
  g.NavDisableMouseHover = true;
  ImGui::ScrollToBringRectIntoView(ImGui::GetCurrentWindow(), g.LastItemData.Rect);
}

namespace {

// Below the heading, what a listener must know before trusting a tone, each
// wrapped to the window's width: that nothing sounds, and how far to turn
// the volume down (until a first tone has played).
void show_notices(const ToneApp& app) {
  // The row keeps the volume warning's height when it has gone, so that the
  // sliders below do not move under the pointer when a notice comes or goes.
  const float top = ImGui::GetCursorPosY();
  const float wrap = ImGui::GetContentRegionAvail().x;
  auto notice = [&](const ImVec4& colour, const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  };
  if (const std::string problem = app.no_output(); !problem.empty()) notice(NOTICE_COLOUR, "No sound output: " + problem);
  if (!app.tone_played) notice(CAUTION_COLOUR, VOLUME_WARNING);
  const float warning = ImGui::CalcTextSize(VOLUME_WARNING, nullptr, false, wrap).y;
  const float used = ImGui::GetCursorPosY() - top;
  if (used == 0.0f) ImGui::Dummy(ImVec2(0.0f, warning));
  else if (used < warning) ImGui::Dummy(ImVec2(0.0f, warning - used));
}

}  // namespace

namespace {

// Measurements a frame leaves for the next one's plan, in the frame's storage.
constexpr const char* ABOVE_STRIP_KEY = "##above_strip";
constexpr const char* TEXT_HEIGHT_KEY = "##text_height";
constexpr const char* CHECK_PANEL_KEY = "##check_panel_height";

// ImGui's own window outside every panel, there from the first frame on.
ImGuiStorage& frame_memory() { return ImGui::FindWindowByName("Debug##Default")->StateStorage; }
ImGuiID key(const char* name) { return ImHashStr(name); }

float widest_label(ImFont* font) {
  return std::max(font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, "16000").x,
                  font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, "-120 dB").x);
}

// The lines under the chart, in a region of their own that scrolls when
// they are more than it shows: the check's outcome, the reading of the
// levels and the comparison with an earlier check.
void show_lines_under_chart(const ToneApp& app, float height) {
  ImGui::BeginChild("##lines_under_chart", ImVec2(0.0f, height), false, ImGuiWindowFlags_NavFlattened);
  const float top = ImGui::GetCursorPosY();
  // The reading first: it is what the chart means.
  draw_reading(app);
  show_check_summary(app);
  show_earlier_notes(app);
  frame_memory().SetFloat(key(TEXT_HEIGHT_KEY), ImGui::GetCursorPosY() - top - ImGui::GetStyle().ItemSpacing.y);
  ImGui::EndChild();
}

}  // namespace

LayoutInputs layout_inputs(const ToneApp& app) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGuiStorage& memory = frame_memory();
  LayoutInputs in;
  in.width = viewport->WorkSize.x;
  in.height = viewport->WorkSize.y;
  in.scale = ui_scale();
  in.padding_x = style.WindowPadding.x;
  in.padding_y = style.WindowPadding.y;
  in.spacing_x = style.ItemSpacing.x;
  in.spacing_y = style.ItemSpacing.y;
  const float line = ImGui::GetTextLineHeight();
  // Before a frame has measured it: the heading, a notice, the separator
  // and the ears' row.
  in.above_strip = memory.GetFloat(key(ABOVE_STRIP_KEY), in.padding_y + pt(HEADING_FONT_SIZE) + 2 * line +
                                                             ImGui::GetFrameHeight() + 4 * in.spacing_y);
  in.labels_height = 2.0f * line + 2.0f * style.FramePadding.y + style.ItemSpacing.y;
  in.scrollbar = style.ScrollbarSize;
  in.body_label_width = widest_label(ImGui::GetFont());
  in.compact_label_width = widest_label(font_of_size(COMPACT_LABEL_SIZE));
  in.text_line = ImGui::GetTextLineHeightWithSpacing();
  in.text_height = memory.GetFloat(key(TEXT_HEIGHT_KEY), in.text_line);
  in.checking = app.checking();
  in.check_panel_height = memory.GetFloat(key(CHECK_PANEL_KEY), pt(MONITOR_PANEL_FULL));
  in.monitor_folded = app.monitor_folded;
  return in;
}

void show_central_panel(ToneApp& app, FrameServices& services, const WindowPlan& plan) {
  ImGui::PushFont(font_of_size(HEADING_FONT_SIZE));
  ImGui::TextUnformatted(APP_TITLE);
  ImGui::PopFont();
  show_table_buttons(app, services);
  show_notices(app);
  ImGui::Separator();

  if (const std::optional<Ear> typed = ear_key(); typed && !app.checking() && app.choose_ear(*typed))
    services.request_repaint_after(REPAINT_INTERVAL_MS);
  // The ears' row is drawn after the strip, where the keyboard's next target
  // is known; its place is kept here.
  std::array<ImGuiID, EAR_COUNT> ear_ids{};
  for (std::size_t e = 0; e < EAR_COUNT; ++e) ear_ids[e] = ImGui::GetID(EAR_NAMES[e]);
  // Its height is last frame's: a narrow window puts Loudest on a line of its own.
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const ImGuiID ears_height_key = ImGui::GetID("##ears_height");
  const ImVec2 ear_row = ImGui::GetCursorPos();
  ImGui::Dummy(ImVec2(0.0f, std::max(memory->GetFloat(ears_height_key, 0.0f), ImGui::GetFrameHeight())));
  frame_memory().SetFloat(key(ABOVE_STRIP_KEY), ImGui::GetCursorPosY());

  // Every column at one pitch, so that no slider moves when a label to its
  // left changes width (-9 dB to -10 dB); the strip scrolls horizontally only.
  const ImGuiStyle& style = ImGui::GetStyle();
  ImFont* label_font = plan.compact_labels ? font_of_size(COMPACT_LABEL_SIZE) : ImGui::GetFont();
  const float label_width = widest_label(label_font);
  ImGui::BeginChild("##strip", ImVec2(0.0f, plan.strip_height), false,
                    ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NavFlattened);
  const std::optional<std::size_t> focus =
      keyboard_focus_target(*memory, ImGui::GetID("##keyboard_used"), ear_ids, app);
  // While a guided check runs the levels are its own.
  ImGui::BeginDisabled(app.checking());
  const float x0 = ImGui::GetCursorPosX();
  for (std::size_t i = 0; i < TEST_FREQUENCIES_HZ.size(); ++i) {
    if (i > 0) ImGui::SameLine(x0 + static_cast<float>(i) * plan.column_pitch, 0.0f);
    ImGui::BeginGroup();
    show_level_column(app, services, i, plan.slider_length, focus == i, label_font);
    ImGui::EndGroup();
    // The keyboard's column in view whole, its label too, however the focus
    // came to it (ImGui itself brings only the slider into view).
    ImGuiContext& g = *GImGui;
    ImGui::PushID(static_cast<int>(i));
    const bool focused = g.NavId != 0 && g.NavId == ImGui::GetID("##level");
    ImGui::PopID();
    if (focused && !g.NavDisableHighlight) {
      const ImVec2 min = ImGui::GetItemRectMin();
      ImGui::ScrollToBringRectIntoView(ImGui::GetCurrentWindow(),
                                       ImRect(min, ImVec2(min.x + label_width, ImGui::GetItemRectMax().y)));
    }
  }
  // The gap after the last column too.
  ImGui::SameLine(x0 + FREQUENCY_COUNT * plan.column_pitch - style.ItemSpacing.x, 0.0f);
  ImGui::Dummy(ImVec2(0.0f, 0.0f));
  ImGui::EndDisabled();
  ImGui::EndChild();

  const ImVec2 after_strip = ImGui::GetCursorPos();
  ImGui::SetCursorPos(ear_row);
  show_ear_choice(app, services,
                  focus && *focus >= FIRST_EAR_TARGET ? std::optional<std::size_t>(*focus - FIRST_EAR_TARGET) : std::nullopt);
  memory->SetFloat(ears_height_key, ImGui::GetCursorPosY() - ear_row.y - style.ItemSpacing.y);
  ImGui::SetCursorPos(after_strip);
  show_audiogram(app, plan.chart_height);
  show_lines_under_chart(app, plan.text_height);
}

std::optional<ScreenRect> show_monitor_panel(ToneApp& app, FrameServices& services) {
  std::optional<ScreenRect> live;
  if (app.checking()) {
    const float top = ImGui::GetCursorPosY();
    ImGui::BeginGroup();
    show_check_panel(app, services);
    ImGui::EndGroup();
    frame_memory().SetFloat(key(CHECK_PANEL_KEY),
                            ImGui::GetCursorPosY() - top + 2.0f * ImGui::GetStyle().WindowPadding.y);
    return live;
  }
  if (app.monitor_folded) {
    ImGui::TextDisabled("%s", MONITOR_FOLDED_NOTE);
    return live;
  }
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pt(MONITOR_ROW_SPACE));
  const float height = std::max(ImGui::GetContentRegionAvail().y - pt(MONITOR_ROW_SPACE), 1.0f);
  ImGui::BeginGroup();
  live = show_waveform_monitor(*app.state, height);
  ImGui::EndGroup();
  return live;
}

}  // namespace audimark
