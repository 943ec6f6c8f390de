// The room watch in real headless ImGui frames: the panel says whether it
// listens, a check with no input runs to its end, and a room that
// stays loud pauses the check until the listener goes on. The input is a
// fake that hands the panel blocks of chosen levels: no real device makes a
// room loud on cue.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "check_window.h"

namespace audimark {
namespace {

using testing::shows;
using testing::Window;

struct FakeRoom final : RoomInputs {
  std::string refusal;  // when not empty, the input cannot open
  std::shared_ptr<RoomChannel> channel;
  int opened = 0;
  RoomOpened open(std::shared_ptr<RoomChannel> c) override {
    if (!refusal.empty()) return refusal;
    ++opened;
    channel = std::move(c);
    return std::make_unique<RoomInput>();
  }
  // The blocks of one frame's 100 ms, just heard.
  void hear(float level_db) const {
    const double now = room_clock_seconds();
    for (int k = 9; k >= 0; --k) channel->blocks.push({level_db, now - k * ROOM_BLOCK_SECONDS});
  }
};

TEST(RoomPanel, WithNoInputTheCheckRunsToItsEndAndSaysTheRoomIsNotWatched) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "an input that cannot open" : "no input at all");
    Window w(1);
    FakeRoom room;
    room.refusal = "Could not connect PulseAudio stream";
    if (refused) w.app.room_inputs = &room;
    w.ui.frame_typing(w.app, "g");
    w.ui.frame(w.app);
    EXPECT_TRUE(shows(w, refused ? "Theroomisnotwatched:theinputcouldnotbeopened(CouldnotconnectPulseAudiostream)."
                                 : "Theroomisnotwatched:thereisnoinput."))
        << w.ui.text();
    EXPECT_FALSE(shows(w, "Listeningtotheroom"));
    w.answer_all([](const testing::Played& t) { return t.level_db <= 30; });
    EXPECT_FALSE(w.app.checking());
    EXPECT_NE(w.app.guided.summary.find("Guided check done"), std::string::npos) << w.app.guided.summary;
    EXPECT_EQ(w.app.guided.summary.find("repeated for noise"), std::string::npos) << w.app.guided.summary;
  }
}

TEST(RoomPanel, ARoomThatStaysLoudPausesTheCheckUntilTheListenerGoesOn) {
  Window w(1);
  FakeRoom room;
  w.app.room_inputs = &room;
  w.ui.frame_typing(w.app, "g");
  ASSERT_TRUE(room.channel);
  int tones = 0;
  double t = 0.0;
  for (; t < 120.0 && !w.app.guided.looked_away; t += testing::FRAME_SECONDS) {
    room.hear(t < 2.0 ? -60.0f : -30.0f);
    w.ui.frame(w.app);
    tones += w.new_tone().has_value();
    if (t < 1.0) {
      EXPECT_TRUE(shows(w, "Listeningtotheroom")) << w.ui.text();
    }
  }
  EXPECT_TRUE(w.app.guided.room.too_loud);
  EXPECT_GE(tones, ROOM_REPEATS_BEFORE_PAUSE);
  EXPECT_EQ(w.app.guided.check->counts.noisy_repeats, tones) << "every tone, in a room loud since before the first";
  EXPECT_TRUE(shows(w, "Theroomistooloudforahearingcheckjustnow.")) << w.ui.text();
  for (int k = 0; k < 100; ++k) {
    room.hear(-30.0f);
    w.ui.frame(w.app);
    ASSERT_FALSE(w.new_tone()) << "no tone while paused";
  }
  // Going on takes the room as it is now: its tones count again.
  w.press(ImGuiKey_Enter);
  int after = 0;
  for (int k = 0; k < 200 && after < 2; ++k) {
    room.hear(-30.0f);
    w.ui.frame(w.app);
    after += w.new_tone().has_value();
  }
  EXPECT_EQ(after, 2);
  EXPECT_FALSE(w.app.guided.room.too_loud);
  EXPECT_EQ(w.app.guided.check->counts.noisy_repeats, tones) << "the tone after going on counted";
}

// Blocks that come late hold the step past the answer window's end; a
// press then is one between tones, shown at once and counted once, as the
// step would take it.
TEST(RoomPanel, APressWhileLateBlocksHoldTheStepIsShownAndCountedBetweenTones) {
  Window w(1);
  FakeRoom room;
  w.app.room_inputs = &room;
  w.ui.frame_typing(w.app, "g");
  const Check& c = *w.app.guided.check;
  // A presentation, the room heard until its window is about to close.
  int frames = 0;
  for (; frames < 600 && !(c.stage == CheckStage::Answering && ImGui::GetTime() + 0.15 >= c.stage_ends); ++frames) {
    room.hear(-60.0f);
    w.ui.frame(w.app);
  }
  ASSERT_LT(frames, 600);
  // Then no block for a while: the step waits for them.
  for (int k = 0; k < 3; ++k) w.ui.frame(w.app);
  ASSERT_EQ(c.stage, CheckStage::Answering);
  ASSERT_GT(ImGui::GetTime(), c.stage_ends);
  const int between = c.counts.presses_between;
  const double held_ends = c.stage_ends;
  w.press(ImGuiKey_Space);
  EXPECT_EQ(c.counts.presses_between, between + 1);
  EXPECT_TRUE(shows(w, "Pressreceived")) << w.ui.text();
  EXPECT_EQ(c.stage, CheckStage::Answering) << "still held";
  // The blocks come in: the step goes on, and the press is not counted again.
  for (int k = 0; k < 5; ++k) {
    room.hear(-60.0f);
    w.ui.frame(w.app);
  }
  EXPECT_TRUE(c.stage != CheckStage::Answering || c.stage_ends != held_ends) << "the held presentation is over";
  EXPECT_EQ(c.counts.presses_between, between + 1);
}

// The baseline after a pause is the room from going on, not the noise that
// paused it; and a change of output, which restarts the sound card's side,
// opens the input again.
TEST(RoomPanel, AfterAPauseTheRoomFromGoingOnIsTheBaselineAndAnOutputChangeOpensTheInputAgain) {
  Window w(1);
  FakeRoom room;
  w.app.room_inputs = &room;
  w.ui.frame_typing(w.app, "g");
  for (double t = 0.0; t < 120.0 && !w.app.guided.looked_away; t += testing::FRAME_SECONDS) {
    room.hear(t < 2.0 ? -60.0f : -30.0f);
    w.ui.frame(w.app);
  }
  ASSERT_TRUE(w.app.guided.room.too_loud);
  for (int k = 0; k < 50; ++k) {
    room.hear(-30.0f);
    w.ui.frame(w.app);
  }
  w.press(ImGuiKey_Enter);
  const int voided = w.app.guided.check->counts.noisy_repeats;
  // Quiet again from going on; then loud for good: its tones are voided.
  for (int k = 0; k < 400 && w.app.guided.check->counts.noisy_repeats == voided; ++k) {
    room.hear(k < 40 ? -60.0f : -30.0f);
    w.ui.frame(w.app);
  }
  EXPECT_GT(w.app.guided.check->counts.noisy_repeats, voided) << "noise after going on in a quiet room";

  ASSERT_EQ(room.opened, 1);
  ++w.app.output_changes;
  w.ui.frame(w.app);
  EXPECT_EQ(room.opened, 2);
  EXPECT_TRUE(w.app.guided.room.listening());
}

}  // namespace
}  // namespace audimark
