// What a burst must look like at the sound server: the generator's own
// samples, which the float path of a null sink carries bit for bit.
#pragma once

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
// later, after inserted samples: the stream ran dry) or a loss (the burst
// goes on from a later sample: samples never reached the recording).
inline std::string describe_damage(const std::vector<float>& recording, const std::vector<float>& burst,
                                   std::size_t start, std::size_t at) {
  constexpr std::size_t LOOK = 8192, RUN = 32;
  auto resumes = [&](std::size_t rec, std::size_t gen) {
    for (std::size_t k = 0; k < RUN; ++k)
      if (rec + k >= recording.size() || gen + k >= burst.size() || recording[rec + k] != burst[gen + k]) return false;
    return true;
  };
  for (std::size_t d = 1; d < LOOK; ++d) {
    if (resumes(start + at + d, at)) return " (a gap of " + std::to_string(d) + " samples)";
    if (resumes(start + at, at + d)) return " (" + std::to_string(d) + " samples lost)";
  }
  return " (no recovery within 8192 samples)";
}

// Finds the burst by its first non-zero sample at or after `from`, then
// compares the recording with it sample by sample. A dropout shows as
// samples that differ (zeros or a shift).
inline BurstMatch match_burst(const std::vector<float>& recording, const std::vector<float>& burst,
                              std::size_t from = 0) {
  BurstMatch m;
  std::size_t i = from;
  while (i < recording.size() && recording[i] != burst[1]) ++i;
  if (i >= recording.size() || i == 0) {
    m.problem = "burst not found in the recording";
    return m;
  }
  m.start = i - 1;
  while (m.matching < burst.size() && m.start + m.matching < recording.size() &&
         recording[m.start + m.matching] == burst[m.matching])
    ++m.matching;
  if (m.matching < burst.size())
    m.problem = m.start + m.matching >= recording.size()
                    ? "recording ends at burst sample " + std::to_string(m.matching)
                    : "differs from the generator at burst sample " + std::to_string(m.matching) +
                          describe_damage(recording, burst, m.start, m.matching);
  return m;
}

}  // namespace e2e
