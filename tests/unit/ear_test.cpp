// One ear at a time: where the buffer fill puts each burst on a stereo
// stream, and the ear choice in real headless ImGui frames (its levels, the
// title, the keys, a mono stream).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/tone_app.h"
#include "headless_imgui.h"
#include "tone/audio_output.h"

namespace audimark {
namespace {

using testing::HeadlessUi;

constexpr std::size_t K1000 = 16;

AudioHandle stereo_state() {
  AudioHandle shared = make_audio_state();
  shared->lock()->channels = 2;
  return shared;
}

// `frames` frames of the state's channels through the real fill, split into
// front-left, front-right and every other channel's samples.
struct Channels {
  std::vector<float> left, right, others;
};
Channels fill(SharedAudio& shared, std::size_t frames) {
  const std::size_t n = shared.lock()->channels;
  std::vector<float> buffer(n * frames, 9.0f);
  on_audio_buffer(shared, std::span<float>(buffer));
  Channels c;
  for (std::size_t i = 0; i < frames; ++i) {
    c.left.push_back(buffer[n * i]);
    c.right.push_back(buffer[n * i + 1]);
    c.others.insert(c.others.end(), buffer.begin() + n * i + 2, buffer.begin() + n * (i + 1));
  }
  return c;
}

std::vector<float> mono(SharedAudio& shared, std::size_t samples) {
  std::vector<float> out(samples);
  auto state = shared.lock();
  for (float& s : out) s = state->next_sample();
  return out;
}

// On any layout (SDL's orders all begin with front-left and front-right)
// the centre, LFE, rear and side channels carry exact zeros, so that the
// server has nothing to fold into the other ear.
TEST(Ears, EachEarsBurstIsTheMonoBurstInItsChannelsAndExactZerosInEveryOther) {
  struct Case {
    Ear ear;
    bool left, right;
  };
  for (const std::uint16_t channels : {2, 4, 6, 8})
  for (const Case c : {Case{Ear::Both, true, true}, Case{Ear::Left, true, false}, Case{Ear::Right, false, true}}) {
    SCOPED_TRACE(::testing::Message() << channels << " channels, ear " << static_cast<int>(c.ear));
    AudioHandle stereo = stereo_state();
    stereo->lock()->channels = channels;
    SharedAudio reference;
    start_tone(*stereo, K1000, 40, c.ear);
    start_tone(reference, K1000, 40);
    const Channels got = fill(*stereo, 30000);  // into the plateau
    const std::vector<float> want = mono(reference, 30000);
    const std::vector<float> silence(want.size(), 0.0f);
    EXPECT_EQ(got.left, c.left ? want : silence);
    EXPECT_EQ(got.right, c.right ? want : silence);
    EXPECT_EQ(got.others, std::vector<float>((channels - 2u) * want.size(), 0.0f));
    EXPECT_TRUE(std::equal(want.begin(), want.end(), stereo->lock()->history.begin())) << "the monitor as ever";
  }
}

// An ear switched mid-burst, then a level change on the new ear within the
// fade-out: the old burst fades out where it was, the new one sounds only
// in its own ear.
TEST(Ears, AFadingBurstStaysInItsEarWhileTheNextPlaysInTheOther) {
  AudioHandle stereo = stereo_state();
  SharedAudio reference;  // the left burst alone, faded out at the same sample
  start_tone(*stereo, K1000, 40, Ear::Left);
  start_tone(reference, K1000, 40);
  fill(*stereo, 30000);
  mono(reference, 30000);
  stop_tone(*stereo);
  stop_tone(reference);
  const std::size_t release = release_samples(SAMPLE_RATE_HZ);

  Channels before = fill(*stereo, 100);
  start_tone(*stereo, 4, 20, Ear::Right);
  const Channels after = fill(*stereo, 2000);
  before.left.insert(before.left.end(), after.left.begin(), after.left.end());
  before.right.insert(before.right.end(), after.right.begin(), after.right.end());

  std::vector<float> tail = mono(reference, 2100);
  EXPECT_EQ(before.left, tail) << "the fade-out, then exact silence";
  EXPECT_EQ(before.left[release], 0.0f);
  SharedAudio next;
  start_tone(next, 4, 20);
  std::vector<float> right(100, 0.0f);
  const std::vector<float> burst = mono(next, 2000);
  right.insert(right.end(), burst.begin(), burst.end());
  EXPECT_EQ(before.right, right);
}

// The device's own count, so that the server remixes nothing; mono where
// it cannot tell, and no more than SDL's eight.
TEST(Ears, TheStreamHasTheDevicesOwnChannelCount) {
  struct Case {
    std::uint16_t device, stream;
  };
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{4, 4}, Case{6, 6}, Case{8, 8}, Case{12, 8}})
    EXPECT_EQ(stream_channels_for(c.device), c.stream) << c.device << " channels (0: cannot tell)";
}

TEST(Ears, TheTitleNamesTheEarWhenOneIsChosen) {
  EXPECT_EQ(burst_title(1000, 40, Ear::Both), "Audimark - 1000 Hz @ -40 dB");
  EXPECT_EQ(burst_title(1000, 40, Ear::Left), "Audimark - 1000 Hz @ -40 dB (left ear)");
  EXPECT_EQ(burst_title(25, 0, Ear::Right), "Audimark - 25 Hz @ -0 dB (right ear)");
}

// The window from a fresh start, keyboard only.
struct Window {
  HeadlessUi ui;
  ToneApp app;
  explicit Window(AudioHandle state) : app(std::move(state), nullptr) {
    ui.frame(app);
    ui.frame(app);
  }
  void press(ImGuiKey key, bool shift = false) { ui.press(app, key, shift); }
  void type(const std::string& text) {
    ui.frame_typing(app, text);
    ui.frame(app);
  }
  // Space takes hold of the focused 25 Hz slider, Up plays 1 dB quieter, Escape lets go.
  void quieter_at_25_hz() {
    press(ImGuiKey_Space);
    press(ImGuiKey_UpArrow);
    press(ImGuiKey_Escape);
  }
  std::string title() const { return ui.services.titles.empty() ? "" : ui.services.titles.back(); }
};

TEST(Ears, EachEarKeepsItsOwnLevelsAndSwitchingStartsNoBurst) {
  Window w(stereo_state());
  EXPECT_EQ(w.app.ear, Ear::Both);
  w.press(ImGuiKey_Tab);
  w.quieter_at_25_hz();
  EXPECT_EQ(w.title(), "Audimark - 25 Hz @ -41 dB");

  w.type("l");
  EXPECT_EQ(w.app.ear, Ear::Left);
  EXPECT_EQ(w.app.levels_db()[0], 40) << "the left ear's own levels";
  EXPECT_TRUE(w.ui.text().find("25\n-40dB") != std::string::npos) << "its sliders and labels show";
  {
    auto state = w.app.state->lock();
    EXPECT_TRUE(state->finished) << "the playing burst stops";
    EXPECT_GT(state->release.fade_left, 0u) << "by fading out";
  }
  EXPECT_EQ(w.ui.services.titles.size(), 1u) << "no burst started";
  w.quieter_at_25_hz();
  w.quieter_at_25_hz();
  EXPECT_EQ(w.title(), "Audimark - 25 Hz @ -42 dB (left ear)");
  EXPECT_EQ(w.app.state->lock()->ear, Ear::Left);
  EXPECT_NE(w.ui.text().find("Frequency:25Hz(leftear)"), std::string::npos) << "the monitor's readout";

  w.type("R");
  EXPECT_EQ(w.app.levels_db()[0], 40);
  w.type("b");
  EXPECT_EQ(w.app.levels_db()[0], 41);
  w.type("L");
  EXPECT_EQ(w.app.levels_db()[0], 42) << "where the left ear was left";
  w.quieter_at_25_hz();
  EXPECT_EQ(w.title(), "Audimark - 25 Hz @ -43 dB (left ear)");
}

// Tab and Shift+Tab reach the ear buttons after the sliders; Space sets them.
TEST(Ears, TheKeyboardAloneChoosesAnEar) {
  Window w(stereo_state());
  w.press(ImGuiKey_Tab);  // 25 Hz
  w.press(ImGuiKey_Tab, /*shift=*/true);
  w.press(ImGuiKey_Space);
  EXPECT_EQ(w.app.ear, Ear::Right);
  w.press(ImGuiKey_Tab, true);
  w.press(ImGuiKey_Tab, true);
  w.press(ImGuiKey_Space);
  EXPECT_EQ(w.app.ear, Ear::Both);
  w.press(ImGuiKey_Tab);
  w.press(ImGuiKey_Space);
  EXPECT_EQ(w.app.ear, Ear::Left);
  w.press(ImGuiKey_Tab);
  w.press(ImGuiKey_Tab);  // past Right, round to 25 Hz
  w.quieter_at_25_hz();
  EXPECT_EQ(w.title(), "Audimark - 25 Hz @ -41 dB (left ear)");
}

TEST(Ears, AOneChannelOutputOffersBothOnly) {
  Window w(make_audio_state());
  EXPECT_FALSE(w.app.stereo);
  EXPECT_NE(w.ui.text().find("one-channeloutput"), std::string::npos);
  w.type("lr");
  EXPECT_EQ(w.app.ear, Ear::Both);
  EXPECT_FALSE(w.app.choose_ear(Ear::Left));
  w.press(ImGuiKey_Tab);
  w.press(ImGuiKey_Tab, true);  // Both, the only ear on offer
  w.press(ImGuiKey_Tab, true);  // 16 kHz
  w.press(ImGuiKey_Space);
  w.press(ImGuiKey_UpArrow);
  EXPECT_EQ(w.title(), "Audimark - 16000 Hz @ -41 dB");
}

}  // namespace
}  // namespace audimark
