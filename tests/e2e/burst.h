// What a burst must look like at the sound server: the generator's own
// samples, which the float path of a null sink carries bit for bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tone/audio_state.h"

namespace e2e {

inline std::vector<float> expected_burst(std::size_t index, std::int32_t level_db) {
  audimark::SharedAudio shared;
  audimark::start_tone(shared, index, level_db);
  auto state = shared.lock();
  std::vector<float> burst(audimark::TONE_SAMPLES);
  for (float& s : burst) s = state->next_sample();
  return burst;
}

struct BurstMatch {
  std::size_t start = 0;       // index of the burst's first sample (0.0) in the recording
  std::size_t matching = 0;    // samples equal to the generator's, from the start
  std::string problem;         // empty when the whole burst arrived intact
};

// What happened where the recording first differs: a gap (the burst goes on
// later, after inserted samples: the stream ran dry), a loss (the burst
// goes on from a later sample: samples never reached the recording) or a
// stretch replaced (the burst goes on in step after other samples).
inline std::string describe_damage(const std::vector<float>& recording, const std::vector<float>& burst,
                                   std::size_t start, std::size_t at) {
  constexpr std::size_t LOOK = 2 * audimark::SAMPLE_RATE_HZ, RUN = 32;
  auto resumes = [&](std::size_t rec, std::size_t gen) {
    for (std::size_t k = 0; k < RUN; ++k)
      if (rec + k >= recording.size() || gen + k >= burst.size() || recording[rec + k] != burst[gen + k]) return false;
    return true;
  };
  for (std::size_t d = 1; d < LOOK; ++d) {
    if (resumes(start + at + d, at)) return " (a gap of " + std::to_string(d) + " samples)";
    if (resumes(start + at, at + d)) return " (" + std::to_string(d) + " samples lost)";
    if (resumes(start + at + d, at + d)) return " (" + std::to_string(d) + " samples replaced)";
  }
  std::size_t zeros = 0;
  while (start + at + zeros < recording.size() && recording[start + at + zeros] == 0.0f) ++zeros;
  return " (no recovery within 2 s; " + std::to_string(zeros) + " zero samples there)";
}

// The burst's envelope around each sample: the largest magnitude within
// about 1000 samples, more than half a period of the lowest frequency.
inline std::vector<float> envelope_of(const std::vector<float>& burst) {
  constexpr std::size_t BLOCK = 1024;
  const std::size_t blocks = (burst.size() + BLOCK - 1) / BLOCK;
  std::vector<float> peak(blocks, 0.0f), envelope(burst.size());
  for (std::size_t k = 0; k < burst.size(); ++k) peak[k / BLOCK] = std::max(peak[k / BLOCK], std::fabs(burst[k]));
  for (std::size_t k = 0; k < burst.size(); ++k) {
    const std::size_t b = k / BLOCK;
    envelope[k] = std::max({peak[b], b > 0 ? peak[b - 1] : 0.0f, b + 1 < blocks ? peak[b + 1] : 0.0f});
  }
  return envelope;
}

// Finds the burst by its second sample (the first non-zero one) at or after
// `from`, then compares the recording with it sample by sample. A dropout
// shows as samples that differ (zeros or a shift). `tolerance` is 0 where
// the program and the test share a maths library (bit for bit); otherwise
// samples may differ by that fraction of the burst's envelope there, which
// a shifted or missing stretch of sine always exceeds.
inline BurstMatch match_burst(const std::vector<float>& recording, const std::vector<float>& burst,
                              std::size_t from = 0, float tolerance = 0.0f) {
  const std::vector<float> envelope = tolerance > 0.0f ? envelope_of(burst) : std::vector<float>();
  auto same = [&](float recorded, std::size_t k) {
    return recorded == burst[k] || (tolerance > 0.0f && std::fabs(recorded - burst[k]) <= tolerance * envelope[k]);
  };
  BurstMatch m;
  std::size_t i = from;
  while (i < recording.size() && !same(recording[i], 1)) ++i;
  if (i >= recording.size() || i == 0) {
    m.problem = "burst not found in the recording";
    return m;
  }
  m.start = i - 1;
  while (m.matching < burst.size() && m.start + m.matching < recording.size() &&
         same(recording[m.start + m.matching], m.matching))
    ++m.matching;
  if (m.matching < burst.size())
    m.problem = m.start + m.matching >= recording.size()
                    ? "recording ends at burst sample " + std::to_string(m.matching)
                    : "differs from the generator at burst sample " + std::to_string(m.matching) +
                          describe_damage(recording, burst, m.start, m.matching);
  return m;
}

}  // namespace e2e
