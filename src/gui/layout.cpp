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

// The ear typed this frame (B, L or R, either case), if any.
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
  if (ImGui::SliderInt("##loudest", &loudest, app.louder_range ? 0 : DEFAULT_LOUDEST_DB, LOUDEST_SETTING_MAX_DB,
                       "-%d dB", ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput)) {
    app.loudest_db = loudest;
    app.quiet_above_limit();
    changed = true;
  }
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
  if (changed) {
    app.set_louder_range(louder);
    services.request_repaint_after(REPAINT_INTERVAL_MS);
  }
}

// The three ears as toggle buttons, the chosen one drawn as pressed. On a
// mono stream only Both can be chosen, and a note says why.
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
// wrapped to the window's width: that nothing sounds, and that 0 dB is the
// card's loudest (until a first tone has played).
void show_notices(const ToneApp& app) {
  // The row keeps a line's height even when empty, so that the sliders
  // below do not move under the pointer when a notice comes or goes.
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
  if (ImGui::GetCursorPosY() == top) ImGui::Dummy(ImVec2(0.0f, ImGui::GetTextLineHeight()));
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

float show_central_panel(ToneApp& app, FrameServices& services, float slider_length) {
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

  // Every column as wide as the widest label, so that no slider moves when
  // a label to its left changes width (-9 dB to -10 dB).
  const float column_width = std::max(ImGui::CalcTextSize("16000").x, ImGui::CalcTextSize("-120 dB").x);

  // The strip is as tall as one column, plus the scroll bar when the columns
  // overflow (as they will this frame, or did last frame), so that the
  // height below it is known in the frame; it scrolls horizontally only.
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImGuiID strip_id = ImGui::GetID("##strip");
  const float column_height =
      2.0f * ImGui::GetTextLineHeight() + 2.0f * style.FramePadding.y + style.ItemSpacing.y + slider_length;
  const float all_columns = FREQUENCY_COUNT * (column_width + style.ItemSpacing.x + pt(COLUMN_SPACE));
  const bool will_overflow = all_columns > ImGui::GetContentRegionAvail().x;
  const float height = column_height + (will_overflow || memory->GetBool(strip_id) ? style.ScrollbarSize : 0.0f);
  ImGui::BeginChild(strip_id, ImVec2(0.0f, height), false, ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NavFlattened);
  const std::optional<std::size_t> focus =
      keyboard_focus_target(*memory, ImGui::GetID("##keyboard_used"), ear_ids, app);
  // While a guided check runs the levels are its own.
  ImGui::BeginDisabled(app.checking());
  for (std::size_t i = 0; i < TEST_FREQUENCIES_HZ.size(); ++i) {
    const float x = ImGui::GetCursorPosX();
    ImGui::BeginGroup();
    show_level_column(app, services, i, slider_length, focus == i);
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
                                       ImRect(min, ImVec2(min.x + column_width, ImGui::GetItemRectMax().y)));
    }
    ImGui::SameLine(x + std::max(column_width, ImGui::GetItemRectSize().x), style.ItemSpacing.x);
    ImGui::Dummy(ImVec2(pt(COLUMN_SPACE), 0.0f));
    ImGui::SameLine(0.0f, 0.0f);
  }
  ImGui::NewLine();
  ImGui::EndDisabled();
  const bool overflowing = ImGui::GetCurrentWindow()->ScrollbarX;
  ImGui::EndChild();
  memory->SetBool(strip_id, overflowing);

  const ImVec2 after_strip = ImGui::GetCursorPos();
  ImGui::SetCursorPos(ear_row);
  show_ear_choice(app, services,
                  focus && *focus >= FIRST_EAR_TARGET ? std::optional<std::size_t>(*focus - FIRST_EAR_TARGET) : std::nullopt);
  memory->SetFloat(ears_height_key, ImGui::GetCursorPosY() - ear_row.y - style.ItemSpacing.y);
  ImGui::SetCursorPos(after_strip);
  show_check_summary(app);
  // What the panel needs to keep the chart at its least: the monitor below
  // gives up height for it first.
  const float room_below = reading_height(app) + earlier_notes_height(app);
  // Whole pixels up, as ImGui lays items out on them.
  const float needs = std::ceil(ImGui::GetCursorPosY() + pt(LEVEL_SLIDER_LENGTH) - slider_length +
                                pt(AUDIOGRAM_MIN_HEIGHT) + room_below + style.WindowPadding.y) + 1.0f;
  show_audiogram(app, room_below);
  draw_reading(app);
  show_earlier_notes(app);
  return needs;
}

std::optional<ScreenRect> show_monitor_panel(ToneApp& app, FrameServices& services) {
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pt(MONITOR_ROW_SPACE));
  const float height = std::max(ImGui::GetContentRegionAvail().y - pt(MONITOR_ROW_SPACE), 1.0f);
  ImGui::BeginGroup();
  std::optional<ScreenRect> live;
  if (app.checking())
    show_check_panel(app, services);
  else
    live = show_waveform_monitor(*app.state, height);
  ImGui::EndGroup();
  return live;
}

}  // namespace audimark
