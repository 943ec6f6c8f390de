// The room watch as plain state fed blocks of numbers: what the meter makes
// of silence, noise, bad samples and the check's own tones leaking into the
// microphone; what the watch makes of a burst of noise, a click and a
// slowly rising room; and a presentation made in noise played again.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "check/check_words.h"
#include "check/room_level.h"
#include "check/room_watch.h"
#include "tone/audio_state.h"

namespace audimark {
namespace {

constexpr std::size_t K1000 = 16;

// Every block level the meter gives for `samples`, fed in pieces of 441
// frames as a capture callback would.
std::vector<float> levels(RoomMeter& meter, const std::vector<float>& samples) {
  std::vector<float> out;
  for (std::size_t at = 0; at < samples.size(); at += 441) {
    const std::size_t n = std::min<std::size_t>(441, samples.size() - at);
    meter.feed(std::span<const float>(samples.data() + at, n), 0.0, [&](const RoomBlock& b) { out.push_back(b.level_db); });
  }
  return out;
}

// `frames` of Gaussian noise at `level_db` (the mean square of a sine of that peak).
std::vector<float> noise(double level_db, std::size_t frames, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::normal_distribution<float> gauss(0.0f, static_cast<float>(std::pow(10.0, level_db / 20.0) / std::sqrt(2.0)));
  std::vector<float> out(frames);
  for (float& x : out) x = gauss(random);
  return out;
}

// A check's tone as the engine makes it, then a second of its silence.
std::vector<float> tone(std::int32_t hz, std::int32_t level_db, ToneShape shape, std::uint32_t rate_hz) {
  AudioState s;
  s.set_sample_rate(rate_hz);
  s.restart_burst(hz, level_db, Ear::Both, shape);
  std::vector<float> out(shape_samples(shape, rate_hz) + rate_hz);
  for (float& x : out) x = s.next_sample();
  return out;
}

float loudest(const std::vector<float>& v) { return *std::max_element(v.begin(), v.end()); }

TEST(RoomMeter, ReadsSilenceNoiseAndUntrustedSamples) {
  RoomMeter meter(48000);
  EXPECT_EQ(levels(meter, std::vector<float>(4800, 0.0f)), std::vector<float>(10, ROOM_SILENCE_DB));
  // Noise outside the 1 kHz band: white noise loses about half a decibel to it.
  meter.leave_out(1000);
  const std::vector<float> heard = levels(meter, noise(-10.0, 48000));
  for (std::size_t k = 5; k < heard.size(); ++k) EXPECT_NEAR(heard[k], -10.5, 1.5) << k;
  // Not a number is silence; anything beyond full scale is full scale.
  RoomMeter fresh(48000);
  EXPECT_EQ(loudest(levels(fresh, std::vector<float>(4800, std::nanf("")))), ROOM_SILENCE_DB);
  std::vector<float> wild(4800);
  for (std::size_t k = 0; k < wild.size(); ++k) wild[k] = k % 2 ? 1e30f : -INFINITY;
  EXPECT_LE(loudest(levels(fresh, wild)), 3.02f + 0.5f);
}

// The tones as loud as a check plays them by default, 40 dB over a quiet
// room's noise at the microphone (-60 dBFS over -100): far more than open headphones leak (the
// note on the watch estimates 15 to 25 dB). Left out, they read below the
// room; measured whole, they would void every presentation.
TEST(RoomMeter, LeavesOutTheTonesOwnLeakAtEveryFrequencyAndShape) {
  for (const std::uint32_t rate : {44100u, 48000u})
    for (const std::int32_t hz : {125, 250, 500, 1000, 2000, 4000, 8000, 16000})
      for (const ToneShape shape : {ToneShape::Presentation, ToneShape::Pulsed}) {
        SCOPED_TRACE(std::to_string(rate) + " Hz input, " + std::to_string(hz) + " Hz tone" +
                     (shape == ToneShape::Pulsed ? ", pulsed" : ""));
        std::vector<float> heard = tone(hz, 20, shape, rate);
        const std::vector<float> room = noise(-100.0, heard.size(), static_cast<unsigned>(hz));
        for (std::size_t k = 0; k < heard.size(); ++k) heard[k] = heard[k] * 0.01f + room[k];
        RoomMeter with_band(rate), whole(rate), room_alone(rate);
        with_band.leave_out(hz);
        const std::vector<float> left_out = levels(with_band, heard), all = levels(whole, heard);
        const std::vector<float> quiet = levels(room_alone, room);
        EXPECT_LT(loudest(left_out), loudest(quiet) + 3.0f) << "the tone left out reads as the room";
        EXPECT_GT(loudest(all), loudest(quiet) + ROOM_LOUDER_DB) << "measured whole, the tone would count as noise";
      }
}

// Blocks from `from` to `to` seconds at `level_db`.
void hear(RoomWatch& w, double from, double to, float level_db, bool quiet) {
  for (double t = from + ROOM_BLOCK_SECONDS; t <= to + 1e-9; t += ROOM_BLOCK_SECONDS) hear_block(w, t, level_db, quiet);
}

// Capture callbacks of 512 frames at 44.1 kHz, each run `arrives(n)`
// seconds after its last sample was made; the clock's time for it is
// compared with when that sample was made, on a clock that runs 100 ppm
// fast against the input's (a quartz's worst).
TEST(CaptureClock, TimesEachSampleByItsCountHoweverLateItsCallbackRuns) {
  constexpr std::uint32_t RATE = 44100;
  constexpr std::size_t FRAMES = 512;
  constexpr double CALLBACK_S = static_cast<double>(FRAMES) / RATE;
  struct Case {
    const char* name;
    std::function<double(std::size_t)> late;  // seconds, for callback n
    double worst_ms;                           // from the 5th second on
  };
  const Case cases[] = {
      {"on time", [](std::size_t) { return 0.002; }, 0.5},
      // 17 callbacks at once: the first runs 186 ms after its last sample.
      {"200 ms chunks", [](std::size_t n) { return 0.002 + static_cast<double>(16 - n % 17) * CALLBACK_S; }, 0.5},
      // Held off, the thread takes its backlog at once when it comes back.
      {"a thread held off 300 ms every 3 s",
       [](std::size_t n) { return 0.002 + (n % 258 < 26 ? static_cast<double>(26 - n % 258) * CALLBACK_S : 0.0); }, 0.5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CaptureClock clock(RATE);
    double worst = 0.0;
    for (std::size_t n = 0; n < 20 * RATE / FRAMES; ++n) {
      const double made = static_cast<double>((n + 1) * FRAMES) / RATE * (1.0 + 1e-4);
      const double taken = clock.take(FRAMES, 100.0 + made + k.late(n));
      if (made > 5.0) worst = std::max(worst, std::fabs(taken - (100.0 + made + 0.002)));
    }
    EXPECT_LE(worst * 1e3, k.worst_ms);
  }
}

// Samples the input dropped leave the count behind: the clock follows the
// new anchor within two windows.
TEST(CaptureClock, FollowsAnInputThatDroppedSamples) {
  constexpr std::uint32_t RATE = 48000;
  CaptureClock clock(RATE);
  double made = 0.0;
  for (int n = 0; n < 1000; ++n) clock.take(480, 10.0 + (made += 0.01));
  made += 0.5;  // half a second lost
  double taken = 0.0;
  for (int n = 0; n < 100; ++n) taken = clock.take(480, 10.0 + (made += 0.01));
  EXPECT_NEAR(taken, 10.0 + made - 0.5, 1e-6) << "a second on: still the old anchor";
  for (int n = 0; n < 400; ++n) taken = clock.take(480, 10.0 + (made += 0.01));
  EXPECT_NEAR(taken, 10.0 + made, 1e-6) << "five seconds on";
}

TEST(RoomWatch, JudgesAPresentationAgainstTheRoomsOwnLevel) {
  struct Case {
    const char* what;
    float room_db;
    float noise_db;
    double noise_from, noise_to;  // the presentation sounds from 5 to 6.5 s
    bool noisy;
  };
  const Case cases[] = {
      {"a burst 20 dB over the room for 0.5 s", -60, -40, 5.5, 6.0, true},
      {"exactly the louder margin for 0.3 s", -60, -50, 5.0, 5.3, true},
      {"9 dB over the room for the whole tone", -60, -51, 5.0, 6.5, false},
      {"a 0.1 s click", -60, -20, 5.2, 5.3, false},
      {"0.3 s of noise half over the tone's end", -60, -30, 6.35, 6.65, false},
      {"0.5 s of noise over the tone's end", -60, -30, 6.2, 6.7, true},
      {"a muted input, a leak 5 dB over the floor", ROOM_SILENCE_DB, ROOM_FLOOR_DB + 5, 5.0, 6.5, false},
      {"a muted input, noise 10 dB over the floor", ROOM_SILENCE_DB, ROOM_FLOOR_DB + 10, 5.0, 5.5, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RoomWatch w;
    hear(w, 0.0, 5.0, k.room_db, true);
    hear(w, 5.0, 7.0, k.room_db, false);
    for (std::size_t i = 0; i < w.recent.size(); ++i) {
      RoomWatch::Heard& h = w.recent[i];
      if (h.ends_at > k.noise_from + 1e-9 && h.ends_at <= k.noise_to + 1e-9) h.level_db = k.noise_db;
    }
    EXPECT_EQ(loud_seconds(w, 5.0, 6.5) >= ROOM_NOISY_SECONDS, k.noisy) << loud_seconds(w, 5.0, 6.5);
  }
}

TEST(RoomWatch, TakesItsBaselineFromTheQuietAndFollowsASlowlyRisingRoomButNotNoise) {
  RoomWatch w;
  hear(w, 0.0, 0.5, -60, true);
  EXPECT_EQ(loud_seconds(w, 0.0, 0.5), 0.0) << "half a second of quiet sets no baseline";
  EXPECT_FALSE(w.baseline_db);
  hear(w, 0.5, 1.0, -20, true);  // a door, early on: the median ignores it
  hear(w, 1.0, 3.0, -60, true);
  ASSERT_TRUE(w.baseline_db);
  EXPECT_FLOAT_EQ(*w.baseline_db, -60.0);
  // Noise in a gap moves nothing; a room rising 0.3 dB a second for a
  // minute is followed closely enough that no block of it is loud.
  hear(w, 3.0, 4.0, -20, true);
  EXPECT_FLOAT_EQ(*w.baseline_db, -60.0);
  for (double t = 4.0; t < 64.0; t += ROOM_BLOCK_SECONDS) hear_block(w, t, static_cast<float>(-60.0 + 0.3 * (t - 4.0)), true);
  EXPECT_EQ(loud_seconds(w, 54.0, 64.0), 0.0) << "baseline " << *w.baseline_db;
  EXPECT_GT(*w.baseline_db, -60.0 + 0.3 * 60 - ROOM_LOUDER_DB);
  forget_baseline(w);
  EXPECT_FALSE(w.baseline_db);
}

// A check of 1000 Hz in one ear, stepped every 10 ms, with the room heard
// as `room_db(t)` and a press `hears` after each tone.
// Each block comes in `late` seconds after it ended, the blocks of every
// `chunk` seconds together, as an input hands them over.
struct CheckInRoom {
  Check check = start_check(Ear::Both, 20, ToneShape::Presentation, {K1000}, false, 0.0, 0.5);
  RoomWatch watch;
  std::vector<std::int32_t> tones;
  std::vector<double> tone_at;
  int voided = 0, most_in_a_row = 0;
  double late = 0.0, chunk = 0.0;
  double longest_wait = 0.0;  // a presentation held past the end of its judging
  template <class Room>
  void until(double end, Room room_db) {
    double next_block = 0.01;
    for (double t = 0.01; t < end && !check.done(); t += 0.01) {
      follow_tones(watch, check);
      const double handed_over = chunk > 0.0 ? std::floor((t - late) / chunk + 1e-9) * chunk : t - late;
      for (; next_block <= handed_over + 1e-9; next_block += 0.01)
        hear_block(watch, next_block, room_db(next_block), quiet_at(check, watch, next_block));
      if (void_if_noisy(check, watch, t, 0.5)) ++voided;
      most_in_a_row = std::max(most_in_a_row, watch.voided_in_a_row);
      if (room_holds(check, watch, t)) {  // its judging goes on after its window
        longest_wait = std::max(longest_wait, t - judged_until(check));
        continue;
      }
      const CheckStep s = step(check, {t, false, std::nullopt, 0.9});  // 0.9: never a silent trial
      if (s.tone) tones.push_back(s.tone->level_db), tone_at.push_back(t);
    }
  }
};

// However late the blocks come, within ROOM_LATE_BLOCKS_SECONDS of the
// judging's end: PulseAudio's 200 ms chunks, a busy machine on top.
TEST(RoomWatch, APresentationInNoiseCountsForNothingAndItsLevelComesAgain) {
  struct Case {
    const char* name;
    double late, chunk;
  };
  const Case cases[] = {
      {"blocks as they end", 0.0, 0.0},
      {"200 ms at once", 0.0, 0.2},
      {"200 ms at once, 0.9 s late", 0.9, 0.2},
      {"1.4 s late", 1.4, 0.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CheckInRoom run;
    run.late = k.late, run.chunk = k.chunk;
    run.until(40.0, [&](double t) {
      // Noise from the middle of the first tone for 0.6 s, and never again.
      const bool noise = !run.tone_at.empty() && t > run.tone_at[0] + 0.5 && t < run.tone_at[0] + 1.1;
      return noise ? -30.0f : -60.0f;
    });
    EXPECT_LE(run.longest_wait, ROOM_LATE_BLOCKS_SECONDS);
    if (run.tones.size() < 3) {
      ADD_FAILURE() << run.tones.size() << " tones";
      continue;
    }
    EXPECT_EQ(run.voided, 1);
    EXPECT_EQ(run.check.counts.noisy_repeats, 1);
    EXPECT_EQ(run.tones[0], run.tones[1]) << "the same level again";
    EXPECT_NE(run.tones[1], run.tones[2]) << "then the search goes on: the unanswered tone counts";
    EXPECT_GE(run.tone_at[1] - run.tone_at[0], presentation_seconds(ToneShape::Presentation) + GAP_MIN_SECONDS);
    run.check.counts.room_watched = true;
    EXPECT_NE(summary_text(run.check, 40.0, true).find("Tones repeated for noise: 1."), std::string::npos);
  }
}

// The output's delay is what it may hold at most: noise from the moment the
// tone is sent counts, though the window opens later; noise that ended
// before it does not.
TEST(RoomWatch, NoiseCountsFromTheMomentTheToneIsSent) {
  constexpr double DELAY = 0.25;
  CheckInRoom dry;
  dry.check.output_delay = DELAY;
  dry.until(10.0, [](double) { return -60.0f; });
  ASSERT_FALSE(dry.tone_at.empty());
  const double sent = dry.tone_at[0];
  struct Case {
    const char* what;
    double from, to;  // seconds from the send
    int voided;
  };
  const Case cases[] = {
      {"0.35 s from the send, 0.1 s of it once the window opened", 0.0, 0.35, 1},
      {"0.5 s that ended as the tone was sent", -0.5, 0.0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CheckInRoom run;
    run.check.output_delay = DELAY;
    run.until(20.0, [&](double t) { return t > sent + k.from + 1e-9 && t <= sent + k.to + 1e-9 ? -30.0f : -60.0f; });
    ASSERT_GE(run.tones.size(), 2u);
    EXPECT_DOUBLE_EQ(run.tone_at[0], sent);
    EXPECT_EQ(run.voided, k.voided);
    EXPECT_EQ(run.tones[0] == run.tones[1], k.voided == 1) << run.tones[0] << " then " << run.tones[1];
  }
}

// Blocks that never come in time hold the check no longer than
// ROOM_LATE_BLOCKS_SECONDS past each judging's end: it goes on, and ends.
TEST(RoomWatch, BlocksLaterThanTheWaitLeaveTheCheckGoingOn) {
  CheckInRoom run;
  run.late = 30.0;
  run.until(600.0, [](double) { return -60.0f; });
  EXPECT_TRUE(run.check.done());
  EXPECT_EQ(run.voided, 0);
  EXPECT_GT(run.longest_wait, ROOM_LATE_BLOCKS_SECONDS - 0.02);
  EXPECT_LE(run.longest_wait, ROOM_LATE_BLOCKS_SECONDS);
}

TEST(RoomWatch, ARoomThatStaysLoudVoidsEveryPresentationInARow) {
  CheckInRoom run;
  run.until(60.0, [](double t) { return t > 3.0 ? -30.0f : -60.0f; });
  EXPECT_GE(run.most_in_a_row, ROOM_REPEATS_BEFORE_PAUSE);
  EXPECT_EQ(std::set<std::int32_t>(run.tones.begin(), run.tones.end()).size(), 1u) << "always the first level";
}

}  // namespace
}  // namespace audimark
