// The row under the heading: the ears, the guided check's start, Loudest
// and Louder range, which asks once before it opens full scale.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <optional>
#include <string>

#include "gui/check_panel.h"
#include "gui/held_slider.h"
#include "gui/layout.h"
#include "gui/scale.h"

namespace audimark {

namespace {

constexpr const char* LOUDER_RANGE_POPUP = "Open the louder range?";

// Asked once a run, before the first opening: full scale is 20 dB louder
// than anything played so far. Enter or the first button opens it,
// Escape or the second leaves it shut.
bool confirm_louder_range(ToneApp& app) {
  bool opened = false;
  if (!ImGui::BeginPopupModal(LOUDER_RANGE_POPUP, nullptr,
                              ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
    return false;
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 34.0f);
  ImGui::TextUnformatted(LOUDER_RANGE_QUESTION);
  ImGui::PopTextWrapPos();
  const bool yes = ImGui::Button("Open up to full scale") || ImGui::IsKeyPressedMap(ImGuiKey_Enter, false) ||
                   ImGui::IsKeyPressedMap(ImGuiKey_KeyPadEnter, false);
  ImGui::SameLine();
  const bool no = ImGui::Button("Cancel") || ImGui::IsKeyPressedMap(ImGuiKey_Escape, false);
  if (yes) {
    app.louder_range_confirmed = true;
    app.set_louder_range(true);
    opened = true;
  }
  if (yes || no) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  return opened;
}

// "Loudest", the loudest level anything may play (20 to 60 dB below full
// scale), and "Louder range" (Ctrl+U), which opens 0 to 20 dB for the run.
void show_loudest(ToneApp& app, FrameServices& services) {
  const ImGuiIO& io = ImGui::GetIO();
  const ImGuiStyle& style = ImGui::GetStyle();
  bool changed = false;
  // On a line of its own where the ears' row has no room left for it.
  const float width = ImGui::CalcTextSize("Loudest").x + pt(LOUDEST_SLIDER_WIDTH) + ImGui::GetFrameHeight() +
                      style.ItemInnerSpacing.x + ImGui::CalcTextSize(LOUDER_RANGE_NOTICE).x + 3 * style.ItemSpacing.x;
  ImGui::SameLine(0.0f, pt(24.0f));
  if (ImGui::GetCursorPosX() + width > ImGui::GetWindowContentRegionMax().x) ImGui::NewLine();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Loudest");
  ImGui::SameLine();
  int loudest = app.loudest_db;
  ImGui::SetNextItemWidth(pt(LOUDEST_SLIDER_WIDTH));
  // ImGui's own Tab would turn the slider into a text field; Tab walks the
  // level sliders and the ears instead.
  ImGui::PushAllowKeyboardFocus(false);
  // While the louder range is on the sliders go to full scale whatever it
  // says: it reads so, greyed.
  ImGui::BeginDisabled(app.louder_range);
  if (ImGui::SliderInt("##loudest", &loudest, DEFAULT_LOUDEST_DB, LOUDEST_SETTING_MAX_DB,
                       app.louder_range ? LOUDEST_OFF_TEXT : "-%d dB",
                       ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput) &&
      !pointer_lost_while_held()) {
    app.loudest_db = loudest;
    app.quiet_above_limit();
    changed = true;
  }
  ImGui::EndDisabled();
  ImGui::PopAllowKeyboardFocus();
  ImGui::SameLine();
  // While on, its label says so in red, where it was switched on: the rows
  // above and below keep their places.
  bool louder = app.louder_range;
  if (louder) ImGui::PushStyleColor(ImGuiCol_Text, NOTICE_COLOUR);
  changed |= ImGui::Checkbox(louder ? LOUDER_RANGE_NOTICE : "Louder range", &louder);
  if (app.louder_range) ImGui::PopStyleColor();
  // Not while a check runs: it keeps the Loudest it started with.
  if (!app.checking() && io.KeyCtrl && !io.KeyAlt && services.letter_pressed('u')) {
    louder = !louder;
    changed = true;
  }
  if (changed && louder && !app.louder_range && !app.louder_range_confirmed) {
    ImGui::OpenPopup(LOUDER_RANGE_POPUP);
    changed = false;
  }
  if (changed) app.set_louder_range(louder);
  if (changed || confirm_louder_range(app)) services.request_repaint_after(REPAINT_INTERVAL_MS);
}

}  // namespace

std::string unplayable_note(const ToneApp& app) {
  std::size_t first = FREQUENCY_COUNT;
  for (std::size_t i = FREQUENCY_COUNT; i-- > 0;)
    if (!app.playable(i)) first = i;
  if (first == FREQUENCY_COUNT) return {};
  auto khz = [](double hz) {
    char text[16];
    std::snprintf(text, sizeof text, "%g", hz / 1000.0);
    return std::string(text);
  };
  const std::string top = khz(TEST_FREQUENCIES_HZ.back());
  const std::string from = khz(TEST_FREQUENCIES_HZ[first]);
  return (from == top ? top : from + "-" + top) + " kHz: this output runs at " + khz(app.rate_hz) + " kHz";
}

std::optional<Ear> ear_key() {
  const ImGuiIO& io = ImGui::GetIO();
  if (io.KeyCtrl || io.KeyAlt || io.KeySuper) return std::nullopt;
  std::optional<Ear> typed;
  for (const ImWchar c : io.InputQueueCharacters) {
    if (c == 'b' || c == 'B') typed = Ear::Both;
    if (c == 'l' || c == 'L') typed = Ear::Left;
    if (c == 'r' || c == 'R') typed = Ear::Right;
  }
  return typed;
}

void show_ear_choice(ToneApp& app, FrameServices& services, std::optional<std::size_t> take_focus) {
  const ImGuiStyle& style = ImGui::GetStyle();
  for (std::size_t e = 0; e < EAR_COUNT; ++e) {
    const Ear ear = static_cast<Ear>(e);
    const bool chosen = app.ear == ear;
    const bool disabled = app.checking() || (!app.stereo && ear != Ear::Both);
    if (e > 0) ImGui::SameLine();
    // The chosen ear in its strong colour whether hovered or focused; the
    // others light up only a little, so that keyboard focus (ImGui's
    // outline) on one of them never looks like a choice.
    ImGui::PushStyleColor(ImGuiCol_Button, chosen ? style.Colors[ImGuiCol_ButtonActive] : style.Colors[ImGuiCol_Button]);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, chosen ? style.Colors[ImGuiCol_ButtonActive] : UNCHOSEN_HOVERED);
    ImGui::BeginDisabled(disabled);
    const bool pressed = ImGui::Button(EAR_NAMES[e], ImVec2(pt(EAR_BUTTON_WIDTH), 0.0f));
    ImGui::EndDisabled();
    ImGui::PopStyleColor(2);
    if (take_focus == e) focus_last_item();
    if (pressed && app.choose_ear(ear)) services.request_repaint_after(REPAINT_INTERVAL_MS);
  }
  show_check_start(app, services);
  ImGui::BeginDisabled(app.checking());  // a check keeps the Loudest it started with
  show_loudest(app, services);
  ImGui::EndDisabled();
  if (!app.stereo) {
    ImGui::SameLine();
    ImGui::TextDisabled(app.channels_known ? "one-channel output" : "one channel: this output does not say how many it has");
  }
  if (const std::string note = unplayable_note(app); !note.empty()) {
    ImGui::SameLine();
    ImGui::TextDisabled("%s", note.c_str());
  }
}

}  // namespace audimark
