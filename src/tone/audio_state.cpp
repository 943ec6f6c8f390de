#include "tone/audio_state.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace audimark {

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr double HALF_PI = 1.5707963267948966;
constexpr double RAMP_FLOOR_DB = -160.0;

// Straight line in dB from -160 dB at 0 to 0 dB at `length`.
double ramp_gain(std::uint64_t position, std::uint64_t length) {
  return std::pow(10.0, ((static_cast<double>(position) / static_cast<double>(length)) * 160.0 + RAMP_FLOOR_DB) / 20.0);
}

// sin^2(pi/2 * position/length): 0 at 0, 1 at `length`.
double rise_gain(std::uint64_t position, std::uint64_t length) {
  const double s = std::sin(HALF_PI * (static_cast<double>(position) / static_cast<double>(length)));
  return s * s;
}

// A switched tone `length` samples long, `elapsed` of them played and
// `left` to come: the raised cosine up at the start, down at the end.
double switched_gain(std::uint64_t elapsed, std::uint64_t left, std::uint64_t rise) {
  if (elapsed < rise) return rise_gain(elapsed, rise);
  if (left <= rise) return rise_gain(left, rise);
  return 1.0;
}

double envelope(const AudioState& timing, ToneShape shape, std::uint64_t samples_left) {
  const std::uint32_t rate = timing.sample_rate_hz;
  switch (shape) {
    case ToneShape::Presentation: {
      const std::uint64_t elapsed = presentation_samples(rate) - samples_left;
      return switched_gain(elapsed, samples_left, rise_samples(rate));
    }
    case ToneShape::Pulsed: {
      // Pulse, silence, pulse, silence, pulse: each as long as a pulse.
      const std::uint64_t pulse = pulse_samples(rate);
      const std::uint64_t within = (shape_samples(shape, rate) - samples_left) % (2 * pulse);
      return within < pulse ? switched_gain(within, pulse - within, rise_samples(rate)) : 0.0;
    }
    case ToneShape::Burst: break;
  }
  const std::uint64_t elapsed = timing.burst_samples - samples_left;
  if (elapsed < timing.fade_samples) return ramp_gain(elapsed, timing.fade_samples);
  if (samples_left <= timing.fade_samples) return ramp_gain(samples_left, timing.fade_samples);
  return 1.0;
}

// One sample of a tone of `shape`, `samples_left` of it still to come (at
// least 1): its envelope times the sine at the phase as it stands, then one
// step on.
double burst_sample(const AudioState& timing, ToneShape shape, std::int32_t frequency_hz, double amplitude,
                    double& phase, std::uint64_t& samples_left) {
  const double gain = envelope(timing, shape, samples_left);

  const double s = std::sin(phase);
  double p = (static_cast<double>(frequency_hz) * TWO_PI) / static_cast<double>(timing.sample_rate_hz) + phase;
  if (p >= TWO_PI) p -= TWO_PI;
  phase = p;
  --samples_left;
  return (gain * (amplitude * OUTPUT_SCALE)) * s;
}

}  // namespace

#if defined(AUDIMARK_PI_MUTEX)
AudioMutex::AudioMutex() {
  pthread_mutexattr_t attributes;
  if (const int error = pthread_mutexattr_init(&attributes)) throw std::system_error(error, std::generic_category());
  // Without priority inheritance (a platform that lacks it) the mutex still
  // excludes; only the window thread's boost is lost.
  const int inherit = pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
  const int error = pthread_mutex_init(&mutex_, inherit == 0 ? &attributes : nullptr);
  pthread_mutexattr_destroy(&attributes);
  if (error) throw std::system_error(error, std::generic_category());
}
AudioMutex::~AudioMutex() { pthread_mutex_destroy(&mutex_); }
void AudioMutex::lock() {
  if (const int error = pthread_mutex_lock(&mutex_)) throw std::system_error(error, std::generic_category());
}
void AudioMutex::unlock() { pthread_mutex_unlock(&mutex_); }
#else
AudioMutex::AudioMutex() = default;
AudioMutex::~AudioMutex() = default;
void AudioMutex::lock() { mutex_.lock(); }
void AudioMutex::unlock() { mutex_.unlock(); }
#endif

void AudioState::set_sample_rate(std::uint32_t rate_hz) {
  sample_rate_hz = rate_hz;
  burst_samples = tone_samples(rate_hz);
  fade_samples = ramp_samples(rate_hz);
  release_length = release_samples(rate_hz);
}

Voices AudioState::next_voices() {
  Voices v;
  bool sounding = false;
  if (samples_left == 0 || finished) {
    finished = true;
  } else {
    sounding = true;
    v.burst = burst_sample(*this, shape, frequency_hz, amplitude, phase, samples_left);
    if (samples_left == 0) finished = true;
  }

  // The replaced burst goes on under a raised cosine, cos^2(pi/2 * i/N),
  // from 1 at the sample where it stood to nothing after N samples.
  if (release.fade_left > 0) {
    const std::uint64_t i = release_length - release.fade_left;
    const double c = std::cos(HALF_PI * (static_cast<double>(i) / static_cast<double>(release_length)));
    if (release.samples_left > 0) {
      v.fading = burst_sample(*this, release.shape, release.frequency_hz, release.amplitude, release.phase, release.samples_left) *
                 (c * c);
      v.is_fading = true;
    }
    --release.fade_left;
  }

  quiet_frames = sounding || v.is_fading ? 0 : quiet_frames + 1;
  history[write_index] = v.mono();
  write_index = write_index + 1 == history.size() ? 0 : write_index + 1;
  return v;
}

float AudioState::next_sample() { return next_voices().mono(); }

void AudioState::fade_out_burst() {
  // A burst that started less than a fade-out ago is still below -150 dB
  // (its fade-in climbs 160 dB in 0.5 s), so it may stop where it is while
  // the one before it fades on; any other burst still playing fades out.
  // The guided check's tones, which rise in 25 ms, never start that close
  // to another.
  if (release.fade_left == 0 && !finished && samples_left > 0)
    release = Release{ear, shape, frequency_hz, amplitude, phase, samples_left, release_length};
  samples_left = 0;
  finished = true;
}

void AudioState::drop_bursts() {
  samples_left = 0;
  finished = true;
  release.fade_left = 0;
}

void AudioState::restart_burst(std::int32_t frequency, std::int32_t level_db, Ear burst_ear, ToneShape tone_shape) {
  fade_out_burst();
  frequency_hz = frequency;
  burst_started = true;
  ear = burst_ear;
  shape = tone_shape;
  amplitude = std::pow(10.0, static_cast<double>(level_db) / -20.0);
  phase = 0.0;
  std::fill(history.begin(), history.end(), 0.0f);
  write_index = 0;
  samples_left = tone_shape == ToneShape::Burst ? burst_samples : shape_samples(tone_shape, sample_rate_hz);
  finished = false;
  quiet_frames = 0;
}

void start_tone(SharedAudio& shared, std::size_t index, std::int32_t level_db, Ear ear, ToneShape shape) {
  auto state = shared.lock();
  if (state.failed()) return;
  state->restart_burst(TEST_FREQUENCIES_HZ.at(index), level_db, ear, shape);
}

void stop_tone(SharedAudio& shared) {
  auto state = shared.lock();
  if (state.failed()) return;
  state->fade_out_burst();
}

}  // namespace audimark
