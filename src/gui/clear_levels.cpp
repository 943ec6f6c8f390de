/*
 * Keeps one pending question, the ear and column in app.clear_asked, and shows it as a modal popup
 * until it is answered. The ear is stored with the question, so a later change of app.ear does not
 * turn the answer on another ear's levels. The dialog has to run before the panels: it reads Enter
 * and Escape itself, then wipes the frame's key state.
 */
#include "gui/clear_levels.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "gui/scale.h"

namespace audimark {

namespace {

constexpr const char* DIALOG = "Clear a result";

// No key pressed this frame reaches what comes after: the panels behind the
// dialog must not take a letter for an ear, G for a check, Ctrl+C, Tab or
// an arrow. A key held on stays unseen until it goes down again.
void keep_keys_from_the_panels() {
  ImGuiIO& io = ImGui::GetIO();
  io.InputQueueCharacters.resize(0);
  std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
  // ImGui reads a duration of exactly zero as pressed this frame and a negative one as up, so
  // clearing KeysDown alone would still let this frame's presses through.
  std::fill(std::begin(io.KeysDownDuration), std::end(io.KeysDownDuration), -1.0f);
}

}  // namespace

void ask_to_clear(ToneApp& app, std::size_t index) {
  // The ear needs some result, but not this column: the dialog then offers only to clear the whole
  // ear.
  if (app.checking() || app.results.count(app.ear) == 0) return;
  app.clear_asked = ToneApp::ClearAsked{app.ear, index};
}

bool show_clear_dialog(ToneApp& app, FrameServices& services) {
  if (!app.clear_asked) return false;
  if (app.checking()) {  // the check's results are its own
    app.clear_asked.reset();
    return false;
  }
  const Ear ear = app.clear_asked->ear;
  const std::size_t index = app.clear_asked->index;
  if (!ImGui::IsPopupOpen(DIALOG)) ImGui::OpenPopup(DIALOG);
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal(DIALOG, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
    // The popup was closed without an answer. Were the question kept, the next frame would open it
    // again.
    app.clear_asked.reset();
    return false;
  }
  const std::string place = std::string(ear_name(ear)) + " " + std::to_string(TEST_FREQUENCIES_HZ[index]) + " Hz";
  const bool has_level = app.results.has(ear, index);
  const std::size_t count = app.results.count(ear);
  const auto e = static_cast<std::size_t>(ear);
  if (has_level)
    ImGui::Text("%s: %s%s%s is a result.", place.c_str(), app.results.no_response[e][index] ? "no response at " : "",
                (level_text(app.results.level_db[e][index]) + " dB").c_str(),
                app.results.doubtful[e][index] ? " (doubtful)" : "");
  else
    ImGui::Text("%s has no result.", place.c_str());
  ImGui::TextUnformatted("Clearing takes it off the chart and out of the copied table; the slider stays where it is.");
  ImGui::Spacing();

  const bool enter = ImGui::IsKeyPressedMap(ImGuiKey_Enter, false) || ImGui::IsKeyPressedMap(ImGuiKey_KeyPadEnter, false);
  ImGui::BeginDisabled(!has_level);
  // Disabling stops the button but not the key, so Enter needs its own test of has_level.
  const bool clear_level = ImGui::Button(("Clear " + place).c_str()) || (has_level && enter);
  ImGui::EndDisabled();
  ImGui::SameLine();
  const std::string all = "Clear all of " + std::string(ear_name(ear)) + " (" + std::to_string(count) +
                          (count == 1 ? " level)" : " levels)");
  const bool clear_ear = ImGui::Button(all.c_str());
  ImGui::SameLine();
  const bool keep = ImGui::Button("Keep") || ImGui::IsKeyPressedMap(ImGuiKey_Escape, false);
  ImGui::TextDisabled(has_level ? "Enter clears the level, Escape keeps everything." : "Escape keeps everything.");

  if (clear_level) app.results.clear(ear, index);
  if (clear_ear) app.results.clear(ear);
  if (clear_level || clear_ear || keep) {
    app.clear_asked.reset();
    ImGui::CloseCurrentPopup();
    services.request_repaint_after(REPAINT_INTERVAL_MS);
  }
  ImGui::EndPopup();
  // Runs in the frame of the answer too, so the Enter that clears a level does nothing more in the
  // panels.
  keep_keys_from_the_panels();
  return true;
}

}  // namespace audimark
