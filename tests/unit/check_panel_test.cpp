// The guided check in real headless ImGui frames: started from G, blind
// while it runs, each press acknowledged alike, its results in the ears'
// levels, paused while the window has not the keyboard, stopped by Escape.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "check_window.h"
#include "gui/layout.h"

namespace audimark {
namespace {

using testing::drawn;
using testing::pass_headphone_check;
using testing::Played;
using testing::shows;
using testing::Window;

std::size_t column(std::int32_t hz) {
  return static_cast<std::size_t>(std::find(TEST_FREQUENCIES_HZ.begin(), TEST_FREQUENCIES_HZ.end(), hz) -
                                  TEST_FREQUENCIES_HZ.begin());
}

TEST(CheckPanel, GStartsACheckAndNothingDrawnTellsATonePlayingWhileEveryPressIsAcknowledgedAlike) {
  Window w(1);
  w.ui.frame_typing(w.app, "g");
  ASSERT_TRUE(w.app.checking());
  EXPECT_EQ(w.title(), "Audimark - guided check, both ears");
  EXPECT_EQ(w.app.guided.check->stage, CheckStage::Waiting) << "no headphone check on one channel";
  w.ui.frame(w.app);
  w.ui.frame(w.app);  // the monitor's panel takes the text's height
  EXPECT_TRUE(shows(w, "1000Hz,1of8,bothears.About")) << w.ui.text();
  EXPECT_TRUE(shows(w, "Thisoutputhasonechannel:thechecktestsbothearstogether."));
  EXPECT_TRUE(shows(w, "Themonitorishidden"));

  const std::size_t titles = w.ui.services.titles.size();
  const std::string before = drawn();
  const std::optional<Played> tone = w.run_to_tone();
  ASSERT_TRUE(tone);
  EXPECT_EQ(tone->frequency_hz, 1000);
  EXPECT_EQ(tone->level_db, 40);
  EXPECT_EQ(tone->shape, ToneShape::Presentation);
  EXPECT_EQ(drawn(), before) << "the frame that starts the tone";
  w.ui.frame(w.app);
  EXPECT_EQ(drawn(), before) << "while it sounds";
  w.press(ImGuiKey_Space);
  EXPECT_TRUE(shows(w, "Pressreceived"));
  EXPECT_TRUE(w.app.state->lock()->finished) << "the answer stops the tone";
  const std::string acknowledged_in_tone = drawn();
  for (int k = 0; k < 6; ++k) w.ui.frame(w.app);
  EXPECT_EQ(drawn(), before) << "the acknowledgement is gone";
  w.press(ImGuiKey_Space);  // in the gap
  EXPECT_EQ(drawn(), acknowledged_in_tone) << "a press with no tone looks the same";
  // Its acknowledgement may still show when the next tone starts: the
  // frame that starts it changes nothing.
  std::optional<Played> next;
  std::string last;
  for (int k = 0; k < 1000 && !next; ++k) {
    last = drawn();
    w.ui.frame(w.app);
    next = w.new_tone();
  }
  ASSERT_TRUE(next);
  EXPECT_EQ(next->level_db, 50) << "heard: 10 dB quieter";
  EXPECT_EQ(drawn(), last) << "the frame that starts the next tone";
  EXPECT_EQ(w.ui.services.titles.size(), titles) << "the title never changes";
}

// A stereo output, the left ear, a listener who hears 50 dB and louder
// everywhere but at 8 kHz: every threshold in the left ear's levels, and
// 6300 Hz added between 4000 and 8000.
TEST(CheckPanel, ThresholdsGoIntoTheEarsLevelsMarkedSetWithNoResponseAtLoudest) {
  Window w(2);
  w.ui.frame_typing(w.app, "l");
  w.app.guided.options.pulsed = true;
  w.ui.frame_typing(w.app, "g");
  EXPECT_EQ(w.title(), "Audimark - guided check, left ear");
  pass_headphone_check(w);
  for (const Played& tone : w.answer_all([](const Played& t) { return t.frequency_hz != 8000 && t.level_db <= 50; })) {
    EXPECT_EQ(tone.ear, Ear::Left);
    EXPECT_EQ(tone.shape, ToneShape::Pulsed);
    EXPECT_GE(tone.level_db, w.app.loudest_db);
  }
  ASSERT_FALSE(w.app.checking());
  const auto left = static_cast<std::size_t>(Ear::Left);
  for (const std::int32_t hz : {125, 250, 500, 1000, 2000, 4000, 6300, 8000}) {
    const std::size_t i = column(hz);
    EXPECT_TRUE(w.app.results.set[left][i]) << hz;
    EXPECT_EQ(w.app.results.level_db[left][i], hz == 8000 ? w.app.loudest_db : 50) << hz;
    EXPECT_EQ(w.app.results.no_response[left][i], hz == 8000) << hz;
    EXPECT_FALSE(w.app.results.doubtful[left][i]) << hz;
    EXPECT_FALSE(w.app.results.set[static_cast<std::size_t>(Ear::Right)][i]) << "the other ear keeps its own";
  }
  EXPECT_EQ(w.title(), APP_TITLE);
  w.ui.frame(w.app);
  EXPECT_TRUE(shows(w, "Guidedcheckdone,leftear:9frequencies.Pressesbetweentones:0.Timetaken:")) << w.ui.text();
  EXPECT_TRUE(shows(w, "25\n-40dB")) << "the sliders take input again";
}

// Both, on a stereo output: one headphone check, then every tone in the
// right channel, then every tone in the left, each ear's thresholds its own.
TEST(CheckPanel, BothOnAStereoOutputChecksTheRightEarThenTheLeftEachToneInOneChannel) {
  Window w(2);
  w.ui.frame_typing(w.app, "g");
  EXPECT_EQ(w.title(), "Audimark - guided check, right then left ear");
  pass_headphone_check(w);
  const std::vector<Played> tones = w.answer_all([](const Played& t) { return t.level_db <= (t.ear == Ear::Right ? 45 : 55); });
  ASSERT_FALSE(w.app.checking());
  ASSERT_FALSE(tones.empty());
  const auto first_left = std::find_if(tones.begin(), tones.end(), [](const Played& t) { return t.ear == Ear::Left; });
  EXPECT_TRUE(std::all_of(tones.begin(), first_left, [](const Played& t) { return t.ear == Ear::Right; }));
  EXPECT_TRUE(std::all_of(first_left, tones.end(), [](const Played& t) { return t.ear == Ear::Left; }));
  for (const std::int32_t hz : {125, 250, 500, 1000, 2000, 4000, 8000}) {
    const std::size_t i = column(hz);
    EXPECT_EQ(w.app.results.level_db[static_cast<std::size_t>(Ear::Right)][i], 45) << hz;
    EXPECT_EQ(w.app.results.level_db[static_cast<std::size_t>(Ear::Left)][i], 55) << hz;
    EXPECT_FALSE(w.app.results.set[static_cast<std::size_t>(Ear::Both)][i]) << hz;
  }
  w.ui.frame(w.app);
  EXPECT_TRUE(shows(w, "Guidedcheckdone,rightthenleftear:16frequencies.")) << w.ui.text();
}

// The window loses the keyboard in the middle of a tone: the tone stops and
// counts for nothing, the panel says so, and nothing plays until the
// listener clicks in the window or presses a key other than Space.
TEST(CheckPanel, LookingAwayPausesTheCheckUntilAClickOrAKeyOtherThanSpace) {
  struct Case {
    const char* name;
    void (*input)(Window&, ImVec2 hear_button);
    bool resumes;
  };
  const Case cases[] = {
      {"Space", [](Window& w, ImVec2) { w.press(ImGuiKey_Space); }, false},
      {"Enter", [](Window& w, ImVec2) { w.press(ImGuiKey_Enter); }, true},
      {"a letter", [](Window& w, ImVec2) { w.ui.frame_typing(w.app, "a"); }, true},
      {"a click", [](Window& w, ImVec2) { w.ui.frame(w.app, {300, 20}, true), w.ui.frame(w.app, {300, 20}, false); }, true},
      // Where most will click: the press that brings the check back is no answer.
      {"a click on \"I hear it\"", [](Window& w, ImVec2 at) { w.ui.frame(w.app, at, true), w.ui.frame(w.app, at, false); }, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Window w(1);
    w.ui.frame_typing(w.app, "g");
    const std::optional<Played> first = w.run_to_tone();
    ASSERT_TRUE(first);
    std::vector<testing::Rect> buttons = w.ui.rects_of({ImGuiCol_Button, ImGuiCol_ButtonHovered});
    ASSERT_FALSE(buttons.empty());
    const ImVec2 hear = std::max_element(buttons.begin(), buttons.end(), [](const testing::Rect& a, const testing::Rect& b) {
                          return a.width() * a.height() < b.width() * b.height();
                        })->centre();
    w.app.window_attended = false;
    w.ui.frame(w.app);
    EXPECT_TRUE(w.app.state->lock()->finished) << "the tone stops";
    EXPECT_TRUE(shows(w, "Paused:thewindowlostthekeyboard,sothetoneinprogresscountsfornothing.")) << w.ui.text();
    EXPECT_FALSE(w.run_to_tone(12.0)) << "nothing plays while the keys go elsewhere";
    w.app.window_attended = true;
    EXPECT_FALSE(w.run_to_tone(5.0)) << "nor once back, until the listener says so";
    k.input(w, hear);
    const std::optional<Played> again = w.run_to_tone(k.resumes ? 30.0 : 10.0);
    EXPECT_EQ(again.has_value(), k.resumes);
    if (again) {
      EXPECT_EQ(again->level_db, first->level_db) << "the tone cut off is played again";
    }
    EXPECT_EQ(shows(w, "Paused:"), !k.resumes);
    EXPECT_EQ(w.app.guided.check->counts.presses_between, 0) << "a key that resumes is no answer";
  }
}

// Bluetooth headphones, say, whose latency is longer than what the stream
// holds: the answer window opens when the tone can have reached the ear.
TEST(CheckPanel, TheAnswerWindowOpensAfterTheLongerOfTheStreamAndTheDeviceLatency) {
  testing::FakeAudio fake;
  fake.in_flight = 8820;  // 200 ms at 44.1 kHz
  fake.device_latency_seconds = 0.45;
  testing::FakeHost host(fake);
  Window w(std::get<std::unique_ptr<AudioOutput>>(open_audio_output(host)));
  EXPECT_NEAR(w.app.output->delay_seconds(), 0.45, 1e-9);
  fake.device_latency_seconds = 0.05;
  EXPECT_NEAR(w.app.output->delay_seconds(), 0.2, 1e-9) << "a device buffer the stream's already counts";
  fake.device_latency_seconds = 0.45;
  w.ui.frame_typing(w.app, "g");
  ASSERT_TRUE(w.app.checking());
  EXPECT_NEAR(w.app.guided.check->output_delay, 0.45, 1e-9);
  ASSERT_TRUE(w.run_to_tone());
  w.ui.frame(w.app);  // 100 ms after the tone started: it has not reached the ear
  w.press(ImGuiKey_Space);
  EXPECT_EQ(w.app.guided.check->counts.presses_between, 1);
  EXPECT_FALSE(w.app.guided.check->answered);
  for (int k = 0; k < 3; ++k) w.ui.frame(w.app);  // now it has
  w.press(ImGuiKey_Space);
  EXPECT_TRUE(w.app.guided.check->answered);
}

// Presses at random, every 2.5 s on average, whatever plays: the verdict is
// poor, says why, and every level the check set is doubtful.
TEST(CheckPanel, ARandomPresserIsToldTheAnswersArePoorAndEveryLevelIsDoubtful) {
  Window w(1);
  std::mt19937 presses(3);
  w.ui.frame_typing(w.app, "g");
  for (int frame = 0; frame < 30000 && w.app.checking(); ++frame)
    std::uniform_int_distribution<int>(0, 24)(presses) == 0 ? w.press(ImGuiKey_Space) : w.ui.frame(w.app);
  ASSERT_FALSE(w.app.checking());
  w.ui.frame(w.app);
  EXPECT_TRUE(shows(w, "Howfartheanswerscanbetrusted:poor:youpressedafter")) << w.ui.text();
  const auto both = static_cast<std::size_t>(Ear::Both);
  EXPECT_GT(std::count(w.app.results.set[both].begin(), w.app.results.set[both].end(), true), 6);
  EXPECT_EQ(w.app.results.set[both], w.app.results.doubtful[both]);
}

// Escape while a tone sounds: it fades out at once, the frequencies found
// stay, the one in progress changes nothing; a press between tones counts
// as false.
TEST(CheckPanel, EscapeStopsAtOnceKeepingWhatWasFound) {
  Window w(1);
  w.ui.frame_typing(w.app, "g");
  ASSERT_TRUE(w.run_to_tone());
  w.press(ImGuiKey_Space);  // heard at 40
  for (int k = 0; k < 5; ++k) w.ui.frame(w.app);  // past the answer window, which the press closed, into the gap
  w.press(ImGuiKey_Space);  // nothing sounds: a false response
  const std::optional<Played> tone = w.run_to_tone();
  ASSERT_TRUE(tone);
  EXPECT_EQ(tone->level_db, 50) << "the false response changed no level";
  {
    // As the sound card would: the tone before, left unplayed here, fades under this one.
    auto s = w.app.state->lock();
    for (int k = 0; k < 1000; ++k) s->next_sample();
  }
  w.press(ImGuiKey_Escape);
  EXPECT_FALSE(w.app.checking());
  {
    auto s = w.app.state->lock();
    EXPECT_TRUE(s->finished);
    EXPECT_EQ(s->release.fade_left, release_samples(SAMPLE_RATE_HZ)) << "the 20 ms fade";
  }
  const auto both = static_cast<std::size_t>(Ear::Both);
  for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) EXPECT_FALSE(w.app.results.set[both][i]);
  EXPECT_EQ(w.title(), APP_TITLE);
  w.ui.frame(w.app);
  EXPECT_NE(w.ui.text().find("Guidedcheckstopped,bothears:0frequenciesfoundandkept.Pressesbetweentones:1."),
            std::string::npos)
      << w.ui.text();
}

// The output fails in the middle of a tone: the check says it waits and
// plays nothing; when sound is back it goes on with the same frequency and
// level after a new gap, the interrupted tone counting for nothing.
TEST(CheckPanel, NoSoundOutputPausesTheCheckUntilSoundIsBack) {
  testing::FakeAudio fake;
  testing::FakeHost host(fake);
  Window w(std::get<std::unique_ptr<AudioOutput>>(open_audio_output(host)));
  w.ui.frame_typing(w.app, "g");
  const std::optional<Played> first = w.run_to_tone();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->level_db, 40);
  ::testing::internal::CaptureStderr();
  fake.on_error(AudioErrorKind::DeviceNotAvailable);
  EXPECT_TRUE(w.app.follow_output());  // as the shell does before each frame
  ::testing::internal::GetCapturedStderr();
  w.press(ImGuiKey_Space);  // heard, but the tone was cut off
  EXPECT_FALSE(w.run_to_tone(10.0)) << "nothing plays while no sound goes out";
  EXPECT_NE(w.ui.text().find("Pauseduntilsoundoutputisback"), std::string::npos) << w.ui.text();
  fake.changed = true;
  EXPECT_TRUE(w.app.follow_output());
  const std::optional<Played> again = w.run_to_tone();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->frequency_hz, 1000);
  EXPECT_EQ(again->level_db, 40) << "the interrupted tone is played again";
  EXPECT_EQ(w.app.guided.check->counts.presses_between, 0) << "a press while it waits counts for nothing";
}

// The output changes under a check into one it cannot run on: mono while
// it tests the left ear, or a rate that cannot carry 8 kHz. The check ends
// at once, says why, and records nothing more; Ctrl+U meanwhile changes
// nothing, the check keeping the Loudest it started with.
TEST(CheckPanel, AnOutputThatCannotCarryTheCheckEndsIt) {
  struct Case {
    const char* name;
    DeviceDefaults changed_to;
    const char* why;
  };
  const Case cases[] = {
      {"one channel", DeviceDefaults{SampleFormat::F32, 44100, 1}, "theoutputnowhasonechannel"},
      {"16 kHz", DeviceDefaults{SampleFormat::F32, 16000, 2}, "theoutputnowrunsataratethatcannotcarry"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    testing::FakeAudio fake;
    fake.defaults = DeviceDefaults{SampleFormat::F32, 44100, 2};
    testing::FakeHost host(fake);
    Window w(std::get<std::unique_ptr<AudioOutput>>(open_audio_output(host)));
    w.app.choose_ear(Ear::Left);
    w.ui.frame_typing(w.app, "g");
    pass_headphone_check(w);
    ASSERT_TRUE(w.run_to_tone());
    w.ui.press_with_ctrl(w.app, testing::KEY_U);
    EXPECT_FALSE(w.app.louder_range) << "no louder range during a check";
    fake.defaults = k.changed_to;
    fake.changed = true;
    EXPECT_TRUE(w.app.follow_output());
    w.ui.frame(w.app);
    w.ui.frame(w.app);
    EXPECT_FALSE(w.app.checking());
    EXPECT_NE(w.ui.text().find(k.why), std::string::npos) << w.ui.text();
    for (const auto& set : w.app.results.set) EXPECT_EQ(std::count(set.begin(), set.end(), true), 0);
    EXPECT_FALSE(w.run_to_tone(5.0)) << "nothing more plays";
  }
}

}  // namespace
}  // namespace audimark
