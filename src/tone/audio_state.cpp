#include "tone/audio_state.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace audimark {

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr double RAMP_FLOOR_DB = -160.0;

// Straight line in dB from -160 dB at 0 to 0 dB at RAMP_SAMPLES.
double ramp_gain(std::uint64_t position) {
  return std::pow(10.0, ((static_cast<double>(position) / 22050.0) * 160.0 + RAMP_FLOOR_DB) / 20.0);
}

}  // namespace

#if defined(AUDIMARK_PI_MUTEX)
AudioMutex::AudioMutex() {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
  pthread_mutex_init(&mutex_, &attributes);
  pthread_mutexattr_destroy(&attributes);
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

float AudioState::next_sample() {
  auto record = [this](float sample) {
    history[write_index] = sample;
    write_index = write_index + 1 == history.size() ? 0 : write_index + 1;
    return sample;
  };

  if (samples_left == 0 || finished) {
    finished = true;
    return record(0.0f);
  }

  const std::uint64_t elapsed = TONE_SAMPLES - samples_left;
  double gain = 1.0;
  if (elapsed < RAMP_SAMPLES) {
    gain = ramp_gain(elapsed);
  } else if (samples_left <= RAMP_SAMPLES) {
    gain = ramp_gain(samples_left);
  }

  const double s = std::sin(phase);
  double p = (static_cast<double>(frequency_hz) * TWO_PI) / 44100.0 + phase;
  if (p >= TWO_PI) p -= TWO_PI;
  phase = p;

  if (samples_left-- == 1) finished = true;

  return record(static_cast<float>((gain * (amplitude * OUTPUT_SCALE)) * s));
}

void AudioState::restart_burst(std::int32_t frequency, std::int32_t level_db) {
  frequency_hz = frequency;
  amplitude = std::pow(10.0, static_cast<double>(level_db) / -20.0);
  phase = 0.0;
  std::fill(history.begin(), history.end(), 0.0f);
  write_index = 0;
  samples_left = TONE_SAMPLES;
  finished = false;
}

void start_tone(SharedAudio& shared, std::size_t index, std::int32_t level_db) {
  auto state = shared.lock();
  if (state.failed()) return;
  state->restart_burst(TEST_FREQUENCIES_HZ.at(index), level_db);
}

}  // namespace audimark
