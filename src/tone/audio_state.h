// The tone state shared by the window and the audio callback, and the burst
// generator that runs inside it.
//
// Threads: the window's thread calls start_tone and reads the state for the
// monitor; the audio library's thread calls next_sample, once per sample
// slot, with the lock held for a whole device buffer. Every field is touched
// only with the lock held.
//
// Units: a sample is one mono 32-bit float in [-1, 1] at the stream's rate
// (sample_rate_hz); levels are whole decibels of attenuation below full scale.
// On a stereo stream each burst goes to its ear; the buffer fill places the
// mono sample in the channels that ear hears.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "tone/ears.h"

#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#define AUDIMARK_PI_MUTEX 1
#endif

namespace audimark {

// The rate when the device cannot tell its own.
inline constexpr std::uint32_t SAMPLE_RATE_HZ = 44100;

// Whether a stream at `rate_hz` carries `frequency_hz` faithfully: up to
// 0.45 of the rate, a converter's usual passband edge. Above half the rate a
// tone folds back as a false lower one; in between the card's own
// reconstruction filter cuts it.
inline constexpr bool carries(std::uint32_t rate_hz, std::int32_t frequency_hz) {
  return frequency_hz > 0 && static_cast<std::uint64_t>(frequency_hz) * 20 <= static_cast<std::uint64_t>(rate_hz) * 9;
}

// A burst lasts 3 s and fades in and out over 0.5 s each at any rate. A
// burst that a newer one replaces fades out over 20 ms: cutting a sine
// mid-cycle is a step, heard as a click across the ear's keenest band.
inline constexpr std::uint64_t tone_samples(std::uint32_t rate_hz) { return 3ull * rate_hz; }
inline constexpr std::uint64_t ramp_samples(std::uint32_t rate_hz) { return rate_hz / 2; }
inline constexpr std::uint64_t release_samples(std::uint32_t rate_hz) { return (rate_hz + 25) / 50; }
// The guided check's tones: a presentation of 1 s, or three pulses of
// 225 ms with 225 ms between them; each rises and falls over 25 ms on a
// raised cosine (inside the 20 to 50 ms that keeps a switched tone from
// clicking). The rise and the pulses round half a sample up.
enum class ToneShape : std::uint8_t { Burst, Presentation, Pulsed };
inline constexpr std::uint64_t presentation_samples(std::uint32_t rate_hz) { return rate_hz; }
inline constexpr std::uint64_t rise_samples(std::uint32_t rate_hz) { return (rate_hz + 20ull) / 40; }
inline constexpr std::uint64_t pulse_samples(std::uint32_t rate_hz) { return (9ull * rate_hz + 20) / 40; }
inline constexpr int PULSE_COUNT = 3;
// A tone's whole length, silences between pulses included.
inline constexpr std::uint64_t shape_samples(ToneShape shape, std::uint32_t rate_hz) {
  switch (shape) {
    case ToneShape::Presentation: return presentation_samples(rate_hz);
    case ToneShape::Pulsed: return (2 * PULSE_COUNT - 1) * pulse_samples(rate_hz);
    case ToneShape::Burst: break;
  }
  return tone_samples(rate_hz);
}
inline constexpr std::uint64_t TONE_SAMPLES = tone_samples(SAMPLE_RATE_HZ);  // 132 300
inline constexpr std::uint64_t RAMP_SAMPLES = ramp_samples(SAMPLE_RATE_HZ);  // 22 050
// Samples of recent output the monitor can show: 0.743 s at 44.1 kHz,
// 0.683 s at 48 kHz, 0.341 s at 96 kHz.
inline constexpr std::size_t HISTORY_LEN = 32768;
inline constexpr std::int32_t MAX_LEVEL_DB = 120;

inline constexpr std::size_t FREQUENCY_COUNT = 33;
inline constexpr std::array<std::int32_t, FREQUENCY_COUNT> TEST_FREQUENCIES_HZ = {
    25,   31,   40,   50,   63,   80,   100,  125,  160,  200,   250,
    315,  400,  500,  630,  800,  1000, 1250, 1600, 2000, 2500,  3150,
    3500, 4000, 5000, 6300, 7000, 8000, 9000, 10000, 11000, 12500, 16000};

// Peak factor that keeps a full-scale sample strictly inside (-1, 1).
inline constexpr double OUTPUT_SCALE = 0.999999;

// Whether a burst for `ear` sounds in `channel` (Left or Right).
inline constexpr bool sounds_in(Ear ear, Ear channel) { return ear == Ear::Both || ear == channel; }

// A burst fading out under a newer one: where it stood when it was replaced,
// and how much of the fade-out is left.
struct Release {
  Ear ear = Ear::Both;
  ToneShape shape = ToneShape::Burst;
  std::int32_t frequency_hz = 0;
  double amplitude = 0.0;
  double phase = 0.0;
  std::uint64_t samples_left = 0;  // of the burst itself; its own envelope goes on
  std::uint64_t fade_left = 0;     // 0: nothing fading
};

// One frame's sample from each voice: the burst, and the one fading out
// under it.
struct Voices {
  double burst = 0.0;
  double fading = 0.0;
  bool is_fading = false;
  // Both voices in one float: the mono sample.
  float mono() const { return static_cast<float>(is_fading ? burst + fading : burst); }
};

struct AudioState {
  // Writer: AudioOutput, the channels granted, while no stream plays.
  // Readers: buffer fill, window. Only the first two carry the burst.
  std::uint16_t channels = 1;
  // Writer: set_sample_rate, while no stream plays. Readers: next_sample, monitor.
  std::uint32_t sample_rate_hz = SAMPLE_RATE_HZ;
  std::uint64_t burst_samples = TONE_SAMPLES;
  std::uint64_t fade_samples = RAMP_SAMPLES;
  std::uint64_t release_length = release_samples(SAMPLE_RATE_HZ);
  // Writers: next_sample (one slot per call), start_tone (clears). Reader: monitor.
  std::vector<float> history = std::vector<float>(HISTORY_LEN, 0.0f);
  // Writer: start_tone. Readers: next_sample, monitor.
  double amplitude = 1.0;
  // Writers: start_tone (sets), next_sample (counts down).
  std::uint64_t samples_left = 0;
  // Writers: start_tone (resets), next_sample (advances).
  double phase = 0.0;
  // Writers: start_tone (resets), next_sample (advances). Reader: monitor.
  std::size_t write_index = 0;
  // Monitor only; the tone engine never touches it.
  double window_seconds = 0.5;
  // Writer: start_tone. Readers: next_sample, monitor. 20 Hz is a placeholder
  // the monitor shows until the first burst.
  std::int32_t frequency_hz = 20;
  // A burst has started since the stream opened, so that the frequency and
  // amplitude above are a burst's and not their first values. Writer:
  // restart_burst. Reader: monitor.
  bool burst_started = false;
  // Writer: start_tone. Readers: buffer fill, monitor.
  Ear ear = Ear::Both;
  // Writer: start_tone. Reader: next_sample.
  ToneShape shape = ToneShape::Burst;
  // Writers: next_sample (sets), start_tone (clears).
  bool finished = true;
  // Writers: restart_burst (starts), next_sample (advances).
  Release release;
  // Frames made since the last one that sounded; nothing has sounded yet is
  // as good as long ago. Writer: next_voices. Reader: AudioOutput, waiting
  // for a fade to reach the device.
  std::uint64_t quiet_frames = UINT64_MAX / 2;

  // The stream's rate; the burst's lengths follow it. Caller holds the lock.
  void set_sample_rate(std::uint32_t rate_hz);

  // Produces the next sample of the burst, and of one fading out under it
  // (0.0 when neither sounds), and records it in the history ring. Caller
  // holds the lock.
  float next_sample();
  // The same sample as its two voices, for a fill that places each in its
  // own ear; records their sum. Caller holds the lock.
  Voices next_voices();

  // Restarts the burst at the given frequency and attenuation for `ear`,
  // clearing the history; a burst still playing fades out under the new
  // one. Caller holds the lock.
  void restart_burst(std::int32_t frequency_hz, std::int32_t level_db, Ear ear = Ear::Both,
                     ToneShape shape = ToneShape::Burst);

  // A burst still playing fades out, and nothing follows it. Caller holds
  // the lock.
  void fade_out_burst();
  // Whatever plays stops where it is: the stream that carried it is gone.
  // Caller holds the lock.
  void drop_bursts();
};

// A plain blocking, non-recursive mutex. Where the platform has them it
// inherits priority: the audio thread runs at real-time priority, and a
// window thread holding the lock is raised to it while the audio thread
// waits, instead of being preempted by the renderer's threads mid-spell.
class AudioMutex {
 public:
  AudioMutex();
  ~AudioMutex();
  AudioMutex(const AudioMutex&) = delete;
  AudioMutex& operator=(const AudioMutex&) = delete;
  void lock();
  void unlock();

 private:
#if defined(AUDIMARK_PI_MUTEX)
  pthread_mutex_t mutex_;
#else
  std::mutex mutex_;
#endif
};

// AudioState behind one non-recursive mutex with a failure mark: an
// exception that unwinds through a locked section marks the state failed for
// the rest of the run, and every user then does the harmless thing.
class SharedAudio {
 public:
  class Lock {
   public:
    explicit Lock(SharedAudio& shared)
        : shared_(shared), held_(shared.mutex_), exceptions_(std::uncaught_exceptions()) {}
    ~Lock() {
      if (std::uncaught_exceptions() > exceptions_) shared_.failed_ = true;
    }  // held_ unlocks after the mark is set
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    bool failed() const { return shared_.failed_; }
    AudioState& operator*() const { return shared_.state_; }
    AudioState* operator->() const { return &shared_.state_; }

   private:
    SharedAudio& shared_;
    std::unique_lock<AudioMutex> held_;
    int exceptions_;
  };

  Lock lock() { return Lock(*this); }

 private:
  AudioMutex mutex_;
  bool failed_ = false;  // guarded by mutex_; never cleared once set
  AudioState state_;
};

using AudioHandle = std::shared_ptr<SharedAudio>;

inline AudioHandle make_audio_state() { return std::make_shared<SharedAudio>(); }

// Starts the burst (or another shape) for frequency index `index` at
// `level_db` (already clamped by the caller) for `ear`. With the failure mark set, changes
// nothing. Throws std::out_of_range for an index past the table, marking the
// lock.
void start_tone(SharedAudio& shared, std::size_t index, std::int32_t level_db, Ear ear = Ear::Both,
                ToneShape shape = ToneShape::Burst);

// The burst playing, if any, fades out; none starts. With the failure mark
// set, changes nothing.
void stop_tone(SharedAudio& shared);

}  // namespace audimark
