#include "gui/check_panel.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "check/check_words.h"
#include "gui/layout.h"
#include "gui/scale.h"

namespace audimark {

namespace {

constexpr float HEAR_BUTTON_WIDTH = 260.0f;   // points
constexpr float HEAR_BUTTON_HEIGHT = 64.0f;   // points
constexpr float SIDE_BUTTON_WIDTH = 96.0f;    // points
// How long a press is acknowledged. Both end before the next tone can
// start: no tone follows a press sooner than the shortest gap.
constexpr double PRESS_SHOWN_SECONDS = 0.6;
constexpr double FALSE_ALARM_SHOWN_SECONDS = 0.9;
static_assert(FALSE_ALARM_SHOWN_SECONDS < GAP_MIN_SECONDS);

bool typed_g() {
  const ImGuiIO& io = ImGui::GetIO();
  if (io.KeyCtrl || io.KeyAlt || io.KeySuper) return false;
  for (const ImWchar c : io.InputQueueCharacters)
    if (c == 'g' || c == 'G') return true;
  return false;
}

// A key other than Space went down: a character typed, or a named key. A
// modifier alone does not count, so that the Alt of Alt+Tab going back to
// the window does not.
bool other_key_pressed() {
  for (const ImWchar c : ImGui::GetIO().InputQueueCharacters)
    if (c != ' ') return true;
  for (int k = 0; k < ImGuiKey_COUNT; ++k)
    if (k != ImGuiKey_Space && ImGui::IsKeyPressedMap(static_cast<ImGuiKey>(k), false)) return true;
  return false;
}

// A frequency's result goes into its ear's level, marked set.
void record(ToneApp& app, const CheckResult& r) {
  app.results.record(r.ear, r.index, r.level_db, r.no_response, r.doubtful());
}

void end_check(ToneApp& app, FrameServices& services, double now, bool stopped) {
  CheckRun& run = app.guided;
  if (stopped) {
    stop_tone(*app.state);  // at once, with the 20 ms fade
    doubt_if_poor(*run.check);
  }
  stop_listening(run.room);
  // The verdict at the end may doubt results already recorded.
  for (const CheckResult& r : run.check->results) record(app, r);
  run.summary = summary_text(*run.check, now, stopped);
  // The volume warning stays while the check runs: it may not go with a tone.
  app.tone_played |= run.sounded;
  run.sounded = false;
  run.check.reset();
  app.monitor_folded = true;
  run.paused = false;
  run.looked_away = false;
  run.resume_click_held = false;
  if (run.nav_keyboard) ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  services.set_window_title(APP_TITLE);
  services.request_repaint_after(REPAINT_INTERVAL_MS);
}

// While the room's judging holds the step, the answer window has closed: a
// press is one between tones, as the step would take it, and shows at once.
void press_while_held(CheckRun& run, double now) {
  ++run.check->counts.presses_between;
  run.pressed_at = now;
  run.false_alarm = false;
}

// Plays and records what a step asks. False when the check ended with it.
bool follow_step(ToneApp& app, FrameServices& services, const CheckStep& s, double now, bool pressed) {
  CheckRun& run = app.guided;
  if (pressed && run.check->stage != CheckStage::Headphones) {
    run.pressed_at = now;
    run.false_alarm = s.false_alarm;
  }
  if (s.stop_tone) stop_tone(*app.state);
  if (s.tone) {
    audimark::start_tone(*app.state, s.tone->index, s.tone->level_db, s.tone->ear, s.tone->shape);
    run.sounded = true;
  }
  if (s.found) record(app, *s.found);
  if (s.finished) {
    end_check(app, services, now, false);
    return false;
  }
  run.progress = progress_line(*run.check);  // it changes between frequencies only
  return true;
}

// The presentation in progress counts for nothing, and nothing sounds.
void interrupt(ToneApp& app, double now) {
  stop_tone(*app.state);
  restart_presentation(*app.guided.check, now, app.guided.uniform());
}

}  // namespace

std::vector<Ear> ears_to_check(const ToneApp& app) {
  if (app.stereo && app.ear == Ear::Both) return {Ear::Right, Ear::Left};
  return {app.ear};
}

std::string check_title(const std::vector<Ear>& ears) { return "Audimark - guided check, " + ears_words(ears); }

void start_guided_check(ToneApp& app, FrameServices& services) {
  CheckRun& run = app.guided;
  if (run.check) return;
  app.follow_output();
  stop_tone(*app.state);  // a burst from a slider must not sound into the check
  const ToneShape shape = run.options.pulsed ? ToneShape::Pulsed : ToneShape::Presentation;
  const double now = ImGui::GetTime();
  auto playable = [&](std::size_t i) { return app.playable(i); };
  std::vector<std::size_t> order = check_order(run.options.all_columns, playable);
  if (order.empty()) {
    run.summary = "Nothing to check: this output carries none of the check's frequencies.";
    return;
  }
  std::vector<bool> carried(FREQUENCY_COUNT);
  for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) carried[i] = playable(i);
  const std::vector<Ear> ears = ears_to_check(app);
  run.check = start_check(ears, app.loudest_db, shape, std::move(order), app.stereo, now, run.uniform(), carried);
  if (app.output) run.check->output_delay = app.output->delay_seconds();
  run.paused = false;
  run.looked_away = false;
  run.resume_click_held = false;
  run.pressed_at = -1.0e9;
  run.progress = progress_line(*run.check);
  run.output_changes_seen = app.output_changes;
  run.summary.clear();
  start_listening(app, now);
  // The check's keys are its own: Space must not press a focused button,
  // nor the arrows move a slider.
  ImGuiIO& io = ImGui::GetIO();
  run.nav_keyboard = (io.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard) != 0;
  io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
  ImGui::ClearActiveID();
  GImGui->NavDisableHighlight = true;
  services.set_window_title(check_title(ears));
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
  bool heard_key = ImGui::IsKeyPressedMap(ImGuiKey_Space, false);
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
    // Following the output restarted the sound card's side, input included.
    if (run.room.listening()) start_listening(app, now);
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
  // Keys that go elsewhere make every tone a miss: the check waits until
  // the listener is back and says so, with a key that is no answer.
  if (!app.window_attended && !run.looked_away) {
    run.looked_away = true;
    interrupt(app, now);
  } else if (run.looked_away && app.window_attended && (ImGui::IsMouseClicked(0) || other_key_pressed())) {
    run.looked_away = false;
    run.resume_click_held = ImGui::IsMouseClicked(0);
    restart_presentation(c, now, run.uniform());
    heard_key = false;
    side_key.reset();
  }
  if (run.resume_click_held && !ImGui::IsMouseDown(0)) run.resume_click_held = false;
  listen_to_room(app, now);  // may void the presentation, or pause the check
  const bool waiting = run.paused || run.looked_away;

  // The step comes before the drawing: what it changes (a result, the
  // progress line) shows in this frame, at the end of an answer window,
  // and not in the frame that starts the next tone.
  const std::optional<double> held = room_hold(app, now);
  if (!waiting && held && heard_key) press_while_held(run, now);
  if (!waiting && !held && !follow_step(app, services, step(c, {now, heard_key, side_key, run.uniform()}), now, heard_key))
    return;

  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(("Guided check: " + run.progress).c_str());
  ImGui::SameLine(0.0f, pt(16.0f));
  const bool stop_button = ImGui::Button("Stop");
  if (run.paused) {
    ImGui::SameLine(0.0f, pt(16.0f));
    ImGui::TextColored(NOTICE_COLOUR, "Paused until sound output is back");
  }
  if (c.ears.size() == 1 && c.ear == Ear::Both && !app.stereo) ImGui::TextDisabled("%s", ONE_CHANNEL_NOTE);
  if (run.looked_away && run.room.too_loud)
    ImGui::TextColored(NOTICE_COLOUR, "%s. %s", ROOM_TOO_LOUD_NOTE, ROOM_GO_ON_NOTE);
  else if (run.looked_away)
    ImGui::TextColored(NOTICE_COLOUR, "%s", LOOKED_AWAY_NOTE);
  show_room_line(app);
  bool heard_button = false;
  std::optional<Ear> side_button;
  ImGui::BeginDisabled(waiting || run.resume_click_held);
  if (c.stage == CheckStage::Headphones) {
    for (const Ear side : {Ear::Left, Ear::Right}) {
      if (side == Ear::Right) ImGui::SameLine();
      if (ImGui::Button((std::string(ear_name(side)) + "##side").c_str(), ImVec2(pt(SIDE_BUTTON_WIDTH), 0.0f)))
        side_button = side;
    }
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
  ImGui::EndDisabled();
  // Every press alike, so that none tells whether a tone was playing; the
  // line is there, empty, when no press is shown.
  const double shown_for = run.false_alarm ? FALSE_ALARM_SHOWN_SECONDS : PRESS_SHOWN_SECONDS;
  const bool acknowledging = now - run.pressed_at < shown_for;
  ImGui::TextUnformatted(acknowledging ? (run.false_alarm ? FALSE_ALARM_NOTE : PRESS_NOTE) : " ");
  ImGui::Spacing();
  ImGui::TextDisabled("%s", MONITOR_HIDDEN_NOTE);

  if (stop_button) {
    end_check(app, services, now, true);
    return;
  }
  if (waiting) return;  // the shell looks at the output at least once a second, and input wakes it
  if ((heard_button || side_button) && !held) {
    if (!follow_step(app, services, step(c, {now, heard_button, side_button, run.uniform()}), now, heard_button)) return;
    services.request_repaint_after(std::chrono::milliseconds(0));  // a wrong side, or the press, says so at once
  } else if (heard_button) {
    press_while_held(run, now);
    services.request_repaint_after(std::chrono::milliseconds(0));
  }
  double wait = std::max(0.0, held.value_or(next_deadline(c)) - now);
  if (acknowledging) wait = std::min(wait, std::max(0.0, run.pressed_at + shown_for - now));
  services.request_repaint_after(std::chrono::milliseconds(static_cast<long long>(std::ceil(wait * 1000.0))));
}

}  // namespace audimark
