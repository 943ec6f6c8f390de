// The guided check in real headless ImGui frames: started from G, blind
// while it runs, its results in the ear's levels, stopped by Escape.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fake_audio_host.h"
#include "gui/check_panel.h"
#include "gui/palette.h"
#include "gui/layout.h"
#include "headless_imgui.h"

namespace audimark {
namespace {

using testing::HeadlessUi;

constexpr float FRAME_SECONDS = 0.1f;

// Everything a frame drew, byte for byte: what the screen would show.
std::string drawn() {
  std::string bytes;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    bytes.append(reinterpret_cast<const char*>(list->VtxBuffer.Data), list->VtxBuffer.size_in_bytes());
    bytes.append(reinterpret_cast<const char*>(list->IdxBuffer.Data), list->IdxBuffer.size_in_bytes());
    for (const ImDrawCmd& cmd : list->CmdBuffer) bytes.append(reinterpret_cast<const char*>(&cmd.ClipRect), sizeof cmd.ClipRect);
  }
  return bytes;
}

// A tone the state was just told to play.
struct Played {
  std::int32_t frequency_hz;
  std::int32_t level_db;
  Ear ear;
  ToneShape shape;
};

struct Window {
  HeadlessUi ui;
  ToneApp app;
  explicit Window(std::uint16_t channels) : app(make_state(channels), nullptr) { settle(); }
  explicit Window(std::unique_ptr<AudioOutput> output) : app(std::move(output)) { settle(); }
  void settle() {
    app.guided.random.seed(7);  // the same gaps and silent trials every run
    ImGui::GetIO().DeltaTime = FRAME_SECONDS;
    ui.frame(app);
    ui.frame(app);
  }
  static AudioHandle make_state(std::uint16_t channels) {
    AudioHandle shared = make_audio_state();
    shared->lock()->channels = channels;
    return shared;
  }
  std::string title() const { return ui.services.titles.empty() ? "" : ui.services.titles.back(); }

  // A tone started since the last look: one of the shape's full length that
  // nothing has played yet. Playing its first sample marks it seen.
  std::optional<Played> new_tone() {
    auto s = app.state->lock();
    if (s->finished || s->shape == ToneShape::Burst || s->samples_left != shape_samples(s->shape, s->sample_rate_hz))
      return std::nullopt;
    s->next_sample();
    return Played{s->frequency_hz, static_cast<std::int32_t>(std::lround(-20.0 * std::log10(s->amplitude))), s->ear,
                  s->shape};
  }
  // Frames until a tone starts (at most `seconds`).
  std::optional<Played> run_to_tone(double seconds = 30.0) {
    for (double t = 0; t < seconds; t += FRAME_SECONDS) {
      ui.frame(app);
      if (auto tone = new_tone()) return tone;
    }
    return std::nullopt;
  }
  void press(ImGuiKey key) { ui.press(app, key); }
};

Ear other(Ear e) { return e == Ear::Left ? Ear::Right : Ear::Left; }

// Answers the headphone check: first the wrong side, then right twice.
void pass_headphone_check(Window& w) {
  std::optional<Played> tone = w.run_to_tone();
  ASSERT_TRUE(tone);
  EXPECT_EQ(tone->frequency_hz, 1000);
  w.press(other(tone->ear) == Ear::Left ? ImGuiKey_LeftArrow : ImGuiKey_RightArrow);
  EXPECT_NE(w.ui.text().find("Heardontheotherside:theheadphonesmaybeonthewrongwayround"), std::string::npos);
  for (int right = 0; right < 2; ++right) {
    tone = w.run_to_tone();
    ASSERT_TRUE(tone);
    w.press(tone->ear == Ear::Left ? ImGuiKey_LeftArrow : ImGuiKey_RightArrow);
  }
  EXPECT_EQ(w.app.guided.check->stage, CheckStage::Waiting);
}

TEST(CheckPanel, GStartsACheckAndNothingDrawnChangesWhenATonePlaysOrIsAnswered) {
  Window w(1);
  w.ui.frame_typing(w.app, "g");
  ASSERT_TRUE(w.app.checking());
  EXPECT_EQ(w.title(), "Audimark - guided check, both ears");
  EXPECT_EQ(w.app.guided.check->stage, CheckStage::Waiting) << "no headphone check on one channel";
  w.ui.frame(w.app);
  w.ui.frame(w.app);  // the monitor's panel takes the text's height
  const std::string text = w.ui.text();
  EXPECT_NE(text.find("1000Hz,1of8"), std::string::npos) << text;
  EXPECT_NE(text.find("Themonitorishidden"), std::string::npos);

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
  EXPECT_EQ(drawn(), before) << "an answer shows nothing";
  const std::optional<Played> next = w.run_to_tone();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->level_db, 50) << "heard: 10 dB quieter";
  EXPECT_EQ(drawn(), before);
  EXPECT_EQ(w.ui.services.titles.size(), titles) << "the title never changes";
}

// A stereo output, the left ear, a listener who hears 50 dB and louder
// everywhere but at 8 kHz: every threshold in the left ear's levels.
TEST(CheckPanel, ThresholdsGoIntoTheEarsLevelsMarkedSetWithNoResponseAtLoudest) {
  Window w(2);
  w.ui.frame_typing(w.app, "l");
  w.app.guided.options.pulsed = true;
  w.ui.frame_typing(w.app, "g");
  EXPECT_EQ(w.title(), "Audimark - guided check, left ear");
  pass_headphone_check(w);
  int tones = 0;
  while (w.app.checking() && tones < 200) {
    const std::optional<Played> tone = w.run_to_tone();
    if (!tone) break;
    ++tones;
    EXPECT_EQ(tone->ear, Ear::Left);
    EXPECT_EQ(tone->shape, ToneShape::Pulsed);
    EXPECT_GE(tone->level_db, w.app.loudest_db);
    if (tone->frequency_hz != 8000 && tone->level_db <= 50) {
      for (int k = 0; k < 4; ++k) w.ui.frame(w.app);  // 400 ms
      w.press(ImGuiKey_Space);
    }
  }
  // The last answer window closes after the last tone.
  for (int k = 0; k < 40 && w.app.checking(); ++k) w.ui.frame(w.app);
  ASSERT_FALSE(w.app.checking());
  const auto left = static_cast<std::size_t>(Ear::Left);
  for (const std::int32_t hz : {125, 250, 500, 1000, 2000, 4000, 8000}) {
    const std::size_t i = static_cast<std::size_t>(
        std::find(TEST_FREQUENCIES_HZ.begin(), TEST_FREQUENCIES_HZ.end(), hz) - TEST_FREQUENCIES_HZ.begin());
    EXPECT_TRUE(w.app.ear_levels_set[left][i]) << hz;
    EXPECT_EQ(w.app.ear_levels_db[left][i], hz == 8000 ? w.app.loudest_db : 50) << hz;
    EXPECT_EQ(w.app.ear_no_response[left][i], hz == 8000) << hz;
    EXPECT_FALSE(w.app.ear_levels_set[static_cast<std::size_t>(Ear::Right)][i]) << "the other ear keeps its own";
  }
  EXPECT_EQ(w.title(), APP_TITLE);
  w.ui.frame(w.app);
  const std::string text = w.ui.text();
  EXPECT_NE(text.find("Guidedcheckdone,leftear:9frequencies.Pressesbetweentones:0.Timetaken:"), std::string::npos)
      << text;
  EXPECT_NE(text.find("25\n-40dB"), std::string::npos) << "the sliders take input again";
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
  for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) EXPECT_FALSE(w.app.ear_levels_set[both][i]);
  EXPECT_EQ(w.title(), APP_TITLE);
  w.ui.frame(w.app);
  EXPECT_NE(w.ui.text().find("Guidedcheckstopped,bothears:0of8frequenciesfoundandkept.Pressesbetweentones:1."),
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
    w.ui.press_with_ctrl(w.app, KEY_U);
    EXPECT_FALSE(w.app.louder_range) << "no louder range during a check";
    fake.defaults = k.changed_to;
    fake.changed = true;
    EXPECT_TRUE(w.app.follow_output());
    w.ui.frame(w.app);
    w.ui.frame(w.app);
    EXPECT_FALSE(w.app.checking());
    EXPECT_NE(w.ui.text().find(k.why), std::string::npos) << w.ui.text();
    for (const auto& set : w.app.ear_levels_set) EXPECT_EQ(std::count(set.begin(), set.end(), true), 0);
    EXPECT_FALSE(w.run_to_tone(5.0)) << "nothing more plays";
  }
}

// "No response" on the chart: the mark at the level tried, and an arrow
// pointing down from it.
TEST(CheckPanel, NoResponseIsTheEarsMarkWithAnArrowBelowIt) {
  auto left_marks = [](bool no_response) {
    HeadlessUi ui;
    ToneApp app(Window::make_state(2), nullptr);
    const auto left = static_cast<std::size_t>(Ear::Left);
    app.ear_levels_db[left][27] = 20;  // 8 kHz
    app.ear_levels_set[left][27] = true;
    app.ear_no_response[left][27] = no_response;
    ui.frame(app);
    ui.frame(app);
    float lowest = 0.0f;
    int count = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l)
      for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
        if (v.col == LEFT_EAR_COLOUR) lowest = std::max(lowest, v.pos.y), ++count;
    return std::pair{count, lowest};
  };
  const auto [mark, mark_bottom] = left_marks(false);
  const auto [arrowed, arrow_bottom] = left_marks(true);
  EXPECT_GT(arrowed, mark);
  EXPECT_GT(arrow_bottom, mark_bottom + 5.0f) << "the arrow points down, towards louder";
}

}  // namespace
}  // namespace audimark
