/*
 * Keeps an input open during a check and turns its level blocks into repeats and pauses. Starting
 * opens the input on a shared channel; each frame drains that channel into the watch before the
 * presentation is judged, and the hold says when to look again. When the input fails or goes quiet
 * it is closed with a reason, and the check goes on unwatched.
 */
#include "gui/room_listen.h"

#include <imgui.h>

#include "gui/layout.h"
#include "gui/tone_app.h"

namespace audimark {

void start_listening(ToneApp& app, double now) {
  RoomListening& room = app.guided.room;
  stop_listening(room);
  room.watch = RoomWatch{};
  room.too_loud = false;
  if (app.room_inputs == nullptr) {
    room.not_watched = "The room is not watched: there is no input.";
    return;
  }
  room.channel = std::make_shared<RoomChannel>();
  RoomOpened opened = app.room_inputs->open(room.channel);
  if (auto* problem = std::get_if<std::string>(&opened)) {
    stop_listening(room, "The room is not watched: the input could not be opened (" + *problem + ").");
    return;
  }
  room.input = std::move(std::get<std::unique_ptr<RoomInput>>(opened));
  room.not_watched.clear();
  // A fresh input gets the whole silence limit to deliver its first block.
  room.last_block_at = now;
  app.guided.check->counts.room_watched = true;
}

void stop_listening(RoomListening& room, std::string why) {
  // The input goes first, since its callbacks may use the channel until then.
  room.input.reset();
  room.channel.reset();
  room.not_watched = std::move(why);
}

// Needs a check in place: it is dereferenced before anything is tested.
void listen_to_room(ToneApp& app, double now) {
  CheckRun& run = app.guided;
  RoomListening& room = run.room;
  Check& c = *run.check;
  if (room.too_loud && !run.looked_away) {
    // The listener goes on: the room as it is from now on is the baseline.
    room.too_loud = false;
    forget_baseline(room.watch);
  }
  if (!room.listening()) return;
  if (room.channel->lost.load()) return stop_listening(room, "The room is no longer watched: the input went away.");

  // The capture's clock into the check's.
  const double offset = now - room_clock_seconds();
  follow_tones(room.watch, c);
  // Drained before the silence test and the judging, so blocks that queued up during a slow frame
  // still count.
  while (const std::optional<RoomBlock> block = room.channel->blocks.pop()) {
    const double at = block->ends_at + offset;
    hear_block(room.watch, at, block->level_db, quiet_at(c, room.watch, at));
    room.last_block_at = now;
  }
  if (now - room.last_block_at > ROOM_SILENT_INPUT_SECONDS)
    return stop_listening(room, "The room is no longer watched: the input stopped.");
  const std::int32_t hz = c.stage == CheckStage::Done ? 0
                          : c.stage == CheckStage::Headphones ? TEST_FREQUENCIES_HZ[c.first_order.front()]
                                                              : TEST_FREQUENCIES_HZ[c.frequency_index()];
  room.channel->left_out_hz.store(hz, std::memory_order_relaxed);

  // Nothing is judged while the check is paused, so a pause adds no repeats.
  if (run.paused || run.looked_away || !void_if_noisy(c, room.watch, now, run.uniform())) return;
  if (room.watch.voided_in_a_row < ROOM_REPEATS_BEFORE_PAUSE) return;
  // The room stays loud: wait for the listener.
  run.looked_away = true;
  room.too_loud = true;
}

std::optional<double> room_hold(const ToneApp& app, double now) {
  const CheckRun& run = app.guided;
  if (!run.room.listening() || !run.check || !room_holds(*run.check, run.room.watch, now)) return std::nullopt;
  // Past its end, the blocks are late: look again in a block's time.
  const double until = judged_until(*run.check);
  // With the end at 5.0, a call at 4.8 returns 5.0; from 5.0 on it returns one block after now,
  // never a time already past.
  return now < until ? until : now + ROOM_BLOCK_SECONDS;
}

void show_room_line(ToneApp& app) {
  RoomListening& room = app.guided.room;
  if (!room.listening()) {
    if (!room.not_watched.empty()) ImGui::TextDisabled("%s", room.not_watched.c_str());
    return;
  }
  ImGui::TextUnformatted(LISTENING_NOTE);
  ImGui::SameLine();
  // Starts ticked each frame because this line shows only while listening; unticking closes the
  // input, and start_listening is what opens it again.
  bool on = true;
  if (ImGui::Checkbox("Listen##room", &on) && !on) {
    stop_listening(room, "The room is not watched: listening was turned off.");
  }
}

}  // namespace audimark
