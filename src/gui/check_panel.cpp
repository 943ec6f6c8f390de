#include "gui/check_panel.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gui/layout.h"
#include "gui/scale.h"

namespace audimark {

namespace {

constexpr float HEAR_BUTTON_WIDTH = 260.0f;   // points
constexpr float HEAR_BUTTON_HEIGHT = 64.0f;   // points
constexpr float SIDE_BUTTON_WIDTH = 96.0f;    // points

const char* ear_words(Ear ear) {
  return ear == Ear::Left ? "left ear" : ear == Ear::Right ? "right ear" : "both ears";
}

// "5 min 52 s", or "48 s".
std::string duration(double seconds) {
  const long s = std::lround(std::max(seconds, 0.0));
  char text[32];
  if (s >= 60)
    std::snprintf(text, sizeof text, "%ld min %ld s", s / 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld s", s);
  return text;
}

bool typed_g() {
  const ImGuiIO& io = ImGui::GetIO();
  if (io.KeyCtrl || io.KeyAlt || io.KeySuper) return false;
  for (const ImWchar c : io.InputQueueCharacters)
    if (c == 'g' || c == 'G') return true;
  return false;
}

// The check's outcome, for the line after it.
std::string summary_of(const Check& c, double now, bool stopped) {
  std::size_t thresholds = c.results.size();
  char text[256];
  if (stopped)
    std::snprintf(text, sizeof text, "Guided check stopped, %s: %zu of %zu frequencies found and kept. ", ear_words(c.ear),
                  thresholds, c.order.size());
  else
    std::snprintf(text, sizeof text, "Guided check done, %s: %zu frequencies. ", ear_words(c.ear), thresholds);
  std::string summary = text;
  std::snprintf(text, sizeof text, "Presses between tones: %d. Time taken: %s.", c.counts.presses_between,
                duration((stopped ? now : c.finished_at) - c.started).c_str());
  summary += text;
  for (const RetestPair& pair : retest_pairs(c))
    if (retest_differs(pair))
      summary += "\nThe 1000 Hz retest (" + level_words(pair.retest_db, pair.retest_no_response) +
                 ") differs from the first result (" + level_words(pair.first_db, pair.first_no_response) +
                 ") by more than 5 dB: a headphone may have moved, or the room may be noisy. The retest's value stands.";
  return summary;
}

void end_check(ToneApp& app, FrameServices& services, double now, bool stopped) {
  CheckRun& run = app.guided;
  if (stopped) stop_tone(*app.state);  // at once, with the 20 ms fade
  run.summary = summary_of(*run.check, now, stopped);
  // The volume warning stays while the check runs: it may not go with a tone.
  app.tone_played |= run.sounded;
  run.sounded = false;
  run.check.reset();
  run.paused = false;
  if (run.nav_keyboard) ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  services.set_window_title(APP_TITLE);
  services.request_repaint_after(REPAINT_INTERVAL_MS);
}

// A frequency's result goes into that ear's level, marked set.
void record(ToneApp& app, const CheckResult& r) {
  const auto e = static_cast<std::size_t>(r.ear);
  app.ear_levels_db[e][r.index] = r.level_db;
  app.ear_levels_set[e][r.index] = true;
  app.ear_no_response[e][r.index] = r.no_response;
}

// Plays and records what a step asks. False when the check ended with it.
bool follow_step(ToneApp& app, FrameServices& services, const CheckStep& s, double now) {
  if (s.stop_tone) stop_tone(*app.state);
  if (s.tone) {
    audimark::start_tone(*app.state, s.tone->index, s.tone->level_db, s.tone->ear, s.tone->shape);
    app.guided.sounded = true;
  }
  if (s.found) record(app, *s.found);
  if (!s.finished) return true;
  end_check(app, services, now, false);
  return false;
}

std::string progress_line(const Check& c) {
  if (c.stage == CheckStage::Headphones) return "Headphone check: which side did the tone play in? Left or Right.";
  char text[128];
  const bool retest = c.position > 0 && std::find(c.order.begin(), c.order.begin() + static_cast<long>(c.position),
                                                  c.frequency_index()) != c.order.begin() + static_cast<long>(c.position);
  std::snprintf(text, sizeof text, "%d Hz%s, %zu of %zu", TEST_FREQUENCIES_HZ[c.frequency_index()],
                retest ? " (retest)" : "", c.position + 1, c.order.size());
  return text;
}

}  // namespace

std::string check_title(Ear ear) { return std::string("Audimark - guided check, ") + ear_words(ear); }

void start_guided_check(ToneApp& app, FrameServices& services) {
  CheckRun& run = app.guided;
  if (run.check) return;
  app.follow_output();
  stop_tone(*app.state);  // a burst from a slider must not sound into the check
  const ToneShape shape = run.options.pulsed ? ToneShape::Pulsed : ToneShape::Presentation;
  const double now = ImGui::GetTime();
  std::vector<std::size_t> order =
      check_order(run.options.all_columns, [&](std::size_t i) { return app.playable(i); });
  if (order.empty()) {
    run.summary = "Nothing to check: this output carries none of the check's frequencies.";
    return;
  }
  run.check = start_check(app.ear, app.loudest_db, shape, std::move(order), app.stereo, now, run.uniform());
  if (app.output) run.check->output_delay = app.output->delay_seconds();
  run.paused = false;
  run.output_changes_seen = app.output_changes;
  run.summary.clear();
  // The check's keys are its own: Space must not press a focused button,
  // nor the arrows move a slider.
  ImGuiIO& io = ImGui::GetIO();
  run.nav_keyboard = (io.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard) != 0;
  io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
  ImGui::ClearActiveID();
  GImGui->NavDisableHighlight = true;
  services.set_window_title(check_title(app.ear));
  app.silent_title_shown = false;  // the check's title stays until it ends
  services.request_repaint_after(std::chrono::milliseconds(0));
}

void show_check_start(ToneApp& app, FrameServices& services) {
  CheckRun& run = app.guided;
  ImGui::SameLine(0.0f, pt(24.0f));
  ImGui::BeginDisabled(run.check.has_value());
  if (ImGui::Button("Guided check")) start_guided_check(app, services);
  ImGui::SameLine();
  ImGui::Checkbox("All columns", &run.options.all_columns);
  ImGui::SameLine();
  ImGui::Checkbox("Pulsed", &run.options.pulsed);
  ImGui::EndDisabled();
  if (!run.check && typed_g()) start_guided_check(app, services);
}

void show_check_summary(const ToneApp& app) {
  if (app.checking() || app.guided.summary.empty()) return;
  ImGui::TextWrapped("%s", app.guided.summary.c_str());
}

void show_check_panel(ToneApp& app, FrameServices& services) {
  CheckRun& run = app.guided;
  if (!run.check) return;
  Check& c = *run.check;
  const double now = ImGui::GetTime();

  const bool stop_key = ImGui::IsKeyPressedMap(ImGuiKey_Escape, false);
  const bool heard_key = ImGui::IsKeyPressedMap(ImGuiKey_Space, false);
  std::optional<Ear> side_key;
  if (ImGui::IsKeyPressedMap(ImGuiKey_LeftArrow, false)) side_key = Ear::Left;
  if (ImGui::IsKeyPressedMap(ImGuiKey_RightArrow, false)) side_key = Ear::Right;
  if (stop_key) {
    end_check(app, services, now, true);
    return;
  }

  // No sound, or another output: the presentation in progress is void.
  const bool silent = !app.no_output().empty() || (app.output && !app.output->playing());
  if (app.output_changes != run.output_changes_seen) {
    run.output_changes_seen = app.output_changes;
    // An output that cannot carry what the check plays ends it, keeping what
    // it found: one channel plays every ear, and a lower rate leaves out or
    // folds back a frequency still to come.
    bool column_gone = false;
    for (std::size_t k = c.position; k < c.order.size(); ++k) column_gone |= !app.playable(c.order[k]);
    const bool ears_gone = !app.stereo && (c.ear != Ear::Both || c.stage == CheckStage::Headphones);
    if (ears_gone || column_gone) {
      end_check(app, services, now, true);
      app.guided.summary += ears_gone ? "\nStopped: the output now has one channel, which plays both ears alike."
                                      : "\nStopped: the output now runs at a rate that cannot carry a frequency still to come.";
      return;
    }
    if (app.output) c.output_delay = app.output->delay_seconds();
    restart_presentation(c, now, run.uniform());
  }
  if (silent != run.paused) {
    run.paused = silent;
    restart_presentation(c, now, run.uniform());
  }

  // The step comes before the drawing: what it changes (a result, the
  // progress line) shows in this frame, at the end of an answer window,
  // and not in the frame that starts the next tone.
  if (!run.paused && !follow_step(app, services, step(c, {now, heard_key, side_key, run.uniform()}), now)) return;

  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(("Guided check, " + std::string(ear_words(c.ear)) + ": " + progress_line(c)).c_str());
  ImGui::SameLine(0.0f, pt(16.0f));
  const bool stop_button = ImGui::Button("Stop");
  if (run.paused) {
    ImGui::SameLine(0.0f, pt(16.0f));
    ImGui::TextColored(NOTICE_COLOUR, "Paused until sound output is back");
  }
  bool heard_button = false;
  std::optional<Ear> side_button;
  if (c.stage == CheckStage::Headphones) {
    if (ImGui::Button("Left##side", ImVec2(pt(SIDE_BUTTON_WIDTH), 0.0f))) side_button = Ear::Left;
    ImGui::SameLine();
    if (ImGui::Button("Right##side", ImVec2(pt(SIDE_BUTTON_WIDTH), 0.0f))) side_button = Ear::Right;
    if (c.heard_wrong_side) {
      ImGui::SameLine(0.0f, pt(16.0f));
      ImGui::TextColored(NOTICE_COLOUR, "%s", WRONG_SIDE_NOTE);
    }
  } else {
    heard_button = ImGui::Button("I hear it", ImVec2(pt(HEAR_BUTTON_WIDTH), pt(HEAR_BUTTON_HEIGHT)));
    ImGui::SameLine(0.0f, pt(16.0f));
    ImGui::TextWrapped(
        "Press Space or \"I hear it\" whenever you hear a tone, however faint. Tones come at random moments; "
        "Escape stops.");
  }
  ImGui::Spacing();
  ImGui::TextDisabled("%s", MONITOR_HIDDEN_NOTE);

  if (stop_button) {
    end_check(app, services, now, true);
    return;
  }
  if (run.paused) return;  // the shell looks at the output at least once a second
  if (heard_button || side_button) {
    if (!follow_step(app, services, step(c, {now, heard_button, side_button, run.uniform()}), now)) return;
    services.request_repaint_after(std::chrono::milliseconds(0));  // a wrong side says so at once
  }
  const double wait = std::max(0.0, next_deadline(c) - now);
  services.request_repaint_after(std::chrono::milliseconds(static_cast<long long>(std::ceil(wait * 1000.0))));
}

}  // namespace audimark
