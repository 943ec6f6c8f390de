// What a burst must look like at the sound server: the generator's own
// samples, which the float path of a null sink carries bit for bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "tone/audio_state.h"

namespace e2e {

inline std::vector<float> expected_burst(std::size_t index, std::int32_t level_db,
                                         std::uint32_t rate_hz = audimark::SAMPLE_RATE_HZ,
                                         audimark::ToneShape shape = audimark::ToneShape::Burst) {
  audimark::SharedAudio shared;
  shared.lock()->set_sample_rate(rate_hz);
  audimark::start_tone(shared, index, level_db, audimark::Ear::Both, shape);
  auto state = shared.lock();
  std::vector<float> burst(audimark::shape_samples(shape, rate_hz));
  for (float& s : burst) s = state->next_sample();
  return burst;
}

// A level change `played` samples into a burst, from the change on: the old
// burst's fade-out under the whole new burst.
struct Change {
  std::size_t index;
  std::int32_t level_db;
};
inline std::vector<float> expected_after_change(Change from, std::size_t played, Change to,
                                                std::uint32_t rate_hz = audimark::SAMPLE_RATE_HZ) {
  audimark::SharedAudio shared;
  shared.lock()->set_sample_rate(rate_hz);
  audimark::start_tone(shared, from.index, from.level_db);
  for (std::size_t k = 0; k < played; ++k) shared.lock()->next_sample();
  audimark::start_tone(shared, to.index, to.level_db);
  auto state = shared.lock();
  std::vector<float> samples(audimark::tone_samples(rate_hz));
  for (float& s : samples) s = state->next_sample();
  return samples;
}

struct BurstMatch {
  // Where the burst's first sample (0.0) lies in the recording, or would lie
  // had its first samples arrived: recording[start + n] is burst sample n up
  // to the first difference.
  std::size_t start = 0;
  std::size_t end = 0;         // just past its last sample, after whatever was lost or put in
  std::size_t heard_from = 0;  // the first of its samples that arrived, in the recording
  std::size_t matching = 0;    // samples equal to the generator's from the start to the first difference
  std::string problem;         // empty when the whole burst arrived intact
  // Samples lost, put in or replaced over every difference, and whatever of
  // its end the recording lacks.
  std::size_t damaged = 0;
  int differences = 0;         // separate damaged stretches; a recording that ends early is one
  bool placed = false;         // found in the recording, so its damage has a time
  bool cut_short = false;      // the recording ends before the burst does
  std::vector<std::size_t> unheard;  // in a chain: levels set again before their first sample
};

// How far a resume point is looked for after a difference (2 s), and how
// many samples in a row must agree before one counts.
inline constexpr std::size_t LOOK = 2 * audimark::SAMPLE_RATE_HZ, RUN = 32;

// Compares burst samples from `gen` on with the recording, burst sample g
// at recording index `base + g`, to the burst's end. Where they part it
// finds where the burst goes on: after samples put in (a gap: the stream
// ran dry; zeros are what a server plays then, and it may also skip what
// came late), from a later sample (a loss), or in step after a stretch
// replaced; and counts that stretch. A steady tone repeats itself, so a
// resume point a whole number of repeats off agrees for a while too: each
// one is followed to the burst's end, and the first that holds through the
// fade-out, which never repeats, gives the true length. Where none holds,
// the one that holds longest is taken and the next difference is
// described too. Appends to `m.problem`, `m.damaged` and
// `m.differences`.
template <class Same>
void compare_from(const std::vector<float>& recording, const std::vector<float>& burst, BurstMatch& m,
                  std::ptrdiff_t base, std::size_t gen, Same&& same) {
  constexpr int MOST = 4;  // differences described; past them the rest counts as damage
  const auto recorded = static_cast<std::ptrdiff_t>(recording.size());
  auto rec_at = [](std::ptrdiff_t b, std::size_t g) { return b + static_cast<std::ptrdiff_t>(g); };
  // Samples that agree from burst sample `g` on, at most `limit`.
  auto agree = [&](std::ptrdiff_t b, std::size_t g, std::size_t limit) {
    std::size_t n = 0;
    while (n < limit && g + n < burst.size() && rec_at(b, g + n) < recorded && rec_at(b, g + n) >= 0 &&
           same(recording[static_cast<std::size_t>(rec_at(b, g + n))], g + n))
      ++n;
    return n;
  };
  auto add = [&](const std::string& phrase) { m.problem += (m.problem.empty() ? "" : "; then ") + phrase; };
  for (;;) {
    gen += agree(base, gen, burst.size());
    if (m.differences == 0) m.matching = gen;
    if (gen == burst.size()) break;
    if (rec_at(base, gen) >= recorded) {
      m.cut_short = true;
      ++m.differences;
      m.damaged += burst.size() - gen;
      add("recording ends at burst sample " + std::to_string(gen));
      break;
    }
    const std::string where = (m.differences == 0 ? "differs from the generator at burst sample "
                                                  : "differs again at burst sample ") + std::to_string(gen);
    if (m.differences == MOST) {
      ++m.differences;
      m.damaged += burst.size() - gen;
      add(where + " (not followed further)");
      break;
    }
    std::size_t zeros = 0;
    while (rec_at(base, gen + zeros) < recorded && recording[static_cast<std::size_t>(rec_at(base, gen + zeros))] == 0.0f)
      ++zeros;
    struct Resume {
      std::size_t put_in = 0, skipped = 0;
      std::size_t run = 0;  // samples agreeing from the resume point
    };
    std::optional<Resume> best;
    // Whether the burst goes on after `put_in` recorded samples from burst
    // sample gen + `skipped`, and holds to the end of the burst or the recording.
    auto consider = [&](std::size_t put_in, std::size_t skipped) {
      const std::ptrdiff_t b = base + static_cast<std::ptrdiff_t>(put_in) - static_cast<std::ptrdiff_t>(skipped);
      const std::size_t g = gen + skipped;
      if (g >= burst.size() || agree(b, g, RUN) < std::min(RUN, burst.size() - g)) return false;
      const std::size_t run = agree(b, g, burst.size());
      // Repeats of a steady tone agree only until the rounding of the sine's
      // last bits tells them apart, within a few hundred samples: the true
      // resume point agrees longest.
      if (!best || run > best->run) best = Resume{put_in, skipped, run};
      return g + run == burst.size() || rec_at(b, g + run) >= recorded;
    };
    bool done = false;
    for (std::size_t lost = 0; zeros > 0 && lost < LOOK && !done; ++lost) done = consider(zeros, lost);
    for (std::size_t d = 1; d < LOOK && !done; ++d) done = consider(d, 0) || consider(0, d) || consider(d, d);
    ++m.differences;
    if (!best) {
      // A recording still going on may not yet hold where it resumes.
      m.cut_short = rec_at(base, burst.size()) > recorded;
      m.damaged += burst.size() - gen;
      add(where + " (no recovery within 2 s; " + std::to_string(zeros) + " zero samples there)");
      break;
    }
    const Resume r = *best;
    const std::string in = std::to_string(r.put_in), out = std::to_string(r.skipped);
    m.damaged += std::max(r.put_in, r.skipped);
    if (r.put_in == r.skipped)
      add(where + " (" + in + " samples replaced" + (zeros >= r.put_in ? " by zeros)" : ")"));
    else if (r.skipped == 0)
      add(where + " (a gap of " + in + " samples)");
    else if (r.put_in == 0)
      add(where + " (" + out + " samples lost)");
    else
      add(where + " (a gap of " + in + (r.put_in == zeros ? " zero" : "") + " samples, and " + out + " samples lost)");
    base += static_cast<std::ptrdiff_t>(r.put_in) - static_cast<std::ptrdiff_t>(r.skipped);
    gen += r.skipped;
    // Past the stretch both agree again for at least RUN samples.
    gen += std::min(RUN, burst.size() - gen);
  }
  m.end = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, rec_at(base, burst.size())));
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

// A burst whose first samples never arrived (a cycle lost as it started)
// is found by 32 samples equal to the generator's from a later sample of
// its fade-in, whose values never repeat (the tone's repeats lie on the
// plateau, where a match would be a guess). `m.start` is then where its
// first sample would lie, `m.heard_from` where the first that arrived
// does; the samples never heard are its first difference, and the
// comparison goes on from there to the burst's end. A burst that would
// begin before the recording does is not placed.
inline void find_late_start(const std::vector<float>& recording, const std::vector<float>& burst, std::size_t from,
                            BurstMatch& m) {
  const std::size_t fade_in = std::min<std::size_t>(audimark::ramp_samples(static_cast<std::uint32_t>(burst.size() / 3)),
                                                    burst.size());
  std::unordered_map<float, std::size_t> first_at;  // exact values; the fade-in's are all distinct
  for (std::size_t k = fade_in; k-- > 1;)
    if (burst[k] != 0.0f) first_at[burst[k]] = k;
  for (std::size_t i = from; i + RUN <= recording.size(); ++i) {
    const auto hit = recording[i] != 0.0f ? first_at.find(recording[i]) : first_at.end();
    if (hit == first_at.end()) continue;
    const std::size_t k = hit->second;
    if (k > i || k + RUN > burst.size() || !std::equal(burst.begin() + k, burst.begin() + k + RUN, recording.begin() + i))
      continue;
    m.start = i - k;
    m.heard_from = i;
    m.placed = true;
    m.matching = 0;
    m.damaged = k;
    m.differences = 1;
    m.problem = "its first " + std::to_string(k) + " samples never arrived";
    compare_from(recording, burst, m, static_cast<std::ptrdiff_t>(m.start), k + RUN,
                 [&](float recorded, std::size_t n) { return recorded == burst[n]; });
    return;
  }
}

// Finds the burst by its second sample (the first non-zero one) at or after
// `from`, then compares the recording with it sample by sample to its end
// (see compare_from). `tolerance` is 0 where the program and the test share
// a maths library (bit for bit); otherwise samples may differ by that
// fraction of the burst's envelope there, which a shifted or missing
// stretch of sine always exceeds. Where the start never arrived, an exact
// match still places the burst (find_late_start).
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
    if (tolerance == 0.0f) find_late_start(recording, burst, from, m);
    if (!m.placed) m.problem = "burst not found in the recording";
    return m;
  }
  m.start = i - 1;
  m.heard_from = i;
  m.placed = true;
  compare_from(recording, burst, m, static_cast<std::ptrdiff_t>(m.start), 0, same);
  return m;
}

// A chain of bursts, each replacing the one before while it still played
// (a drag, keys held or tapped), compared with the generator replayed over
// the same chain: each burst fading out over 20 ms under the next. The
// first must have started alone. Each change is placed where the recording
// first departs from the model without it, backing up a few samples (the
// fade-out starts at full gain and the new burst at 0) until the next 256
// samples agree. From the first burst's start to the last burst's end every
// sample must be the model's, the first 20 ms after each change included.
// `start` is where the last burst begins.
// A level set again before the audio thread took a single sample of it (a
// drag steps on while that thread sleeps) never sounds: with
// `unheard_allowed`, the model takes the next change at the same place, and
// `unheard` lists it.
inline BurstMatch match_changes(const std::vector<float>& recording, const std::vector<Change>& chain,
                                std::uint32_t rate_hz = audimark::SAMPLE_RATE_HZ, bool unheard_allowed = false) {
  constexpr std::size_t PROBE = 256;
  BurstMatch m;
  const BurstMatch first = match_burst(recording, expected_burst(chain[0].index, chain[0].level_db, rate_hz));
  if (first.problem.rfind("burst not found", 0) == 0) {
    m.problem = "the first burst: " + first.problem;
    return m;
  }
  audimark::AudioState base;
  base.set_sample_rate(rate_hz);
  base.restart_burst(audimark::TEST_FREQUENCIES_HZ[chain[0].index], chain[0].level_db);
  std::size_t pos = first.start;  // where `base`'s next sample lies in the recording
  // How many samples from `from` on the model `state` matches.
  auto agreeing = [&](audimark::AudioState state, std::size_t from, std::size_t limit) {
    std::size_t n = 0;
    while (n < limit && from + n < recording.size() && state.next_sample() == recording[from + n]) ++n;
    return n;
  };
  // Where chain[k..k+count) begin together, within a few samples of the
  // departure, if they do: all but the last replaced before a sample of them.
  auto begins = [&](std::size_t departs, std::span<const Change> changes) -> std::optional<std::size_t> {
    for (std::size_t back = 0; back <= 4 && back <= departs; ++back) {
      audimark::AudioState trial = base;
      for (std::size_t i = 0; i + back < departs; ++i) trial.next_sample();
      for (const Change& c : changes) trial.restart_burst(audimark::TEST_FREQUENCIES_HZ[c.index], c.level_db);
      if (agreeing(trial, pos + departs - back, PROBE) == PROBE) return back;
    }
    return std::nullopt;
  };
  const std::span<const Change> all(chain);
  for (std::size_t k = 1; k < chain.size();) {
    const std::size_t departs = agreeing(base, pos, base.burst_samples);
    std::optional<std::size_t> back;
    std::size_t count = 1;
    for (; count <= (unheard_allowed ? chain.size() - k : 1) && !back; ++count) back = begins(departs, all.subspan(k, count));
    --count;
    if (!back) {
      m.start = pos + departs;
      m.problem = "burst " + std::to_string(k) + " of the chain (" +
                  std::to_string(audimark::TEST_FREQUENCIES_HZ[chain[k].index]) + " Hz at -" +
                  std::to_string(chain[k].level_db) + " dB) does not begin where the one before departs, " +
                  std::to_string(departs) + " samples into it";
      // What does begin there: another level of the same column, or a gap.
      bool named = false;
      for (std::int32_t level = 0; level <= audimark::MAX_LEVEL_DB && !named; ++level) {
        const Change other{chain[k].index, level};
        if (level != chain[k].level_db && begins(departs, std::span(&other, 1))) {
          m.problem += " (-" + std::to_string(level) + " dB begins there)";
          named = true;
        }
      }
      std::size_t zeros = 0;
      while (pos + departs + zeros < recording.size() && recording[pos + departs + zeros] == 0.0f) ++zeros;
      if (!named) m.problem += " (no level of the column begins there; " + std::to_string(zeros) + " zero samples follow)";
      return m;
    }
    for (std::size_t i = 0; i + *back < departs; ++i) base.next_sample();
    for (const Change& c : all.subspan(k, count)) base.restart_burst(audimark::TEST_FREQUENCIES_HZ[c.index], c.level_db);
    for (std::size_t u = k; u + 1 < k + count; ++u) m.unheard.push_back(u);
    pos += departs - *back;
    k += count;
  }
  m.start = pos;
  m.heard_from = pos;
  m.placed = true;
  m.end = pos + base.burst_samples;
  m.matching = agreeing(base, pos, base.burst_samples);
  if (m.matching < base.burst_samples) {
    // Not followed further: all the rest counts as damage.
    m.cut_short = pos + m.matching >= recording.size();
    m.differences = 1;
    m.damaged = base.burst_samples - m.matching;
    m.problem = m.cut_short ? "recording ends at burst sample " + std::to_string(m.matching)
                            : "differs from the model at burst sample " + std::to_string(m.matching);
  }
  return m;
}

// Where the recording first holds sound from sample `from` on, if it does.
inline std::optional<std::size_t> first_sound(const std::vector<float>& samples, std::size_t from) {
  for (std::size_t k = from; k < samples.size(); ++k)
    if (samples[k] != 0.0f) return k;
  return std::nullopt;
}

// A burst measured without the generator, where something converted it on
// the way (another rate or sample type): how long it lasts, its level on the
// plateau and its frequency.
struct BurstShape {
  bool found = false;
  double seconds = 0.0;     // from the fade-in's start to the fade-out's end
  double level_db = 0.0;    // the plateau's peak against `peak`
  double frequency_hz = 0.0;
};

// `peak` is the tone's own. The burst's span above 20 dB below it, plus the
// time each dB-linear fade takes to climb from -160 to -20 dB, is its
// length; the sine's peaks find the crossing to within a period.
inline BurstShape shape_of(const std::vector<float>& recording, std::uint32_t rate_hz, double peak) {
  constexpr double EDGE_DB = -20.0;
  const float threshold = static_cast<float>(peak * std::pow(10.0, EDGE_DB / 20.0));
  BurstShape shape;
  std::size_t first = 0, last = 0;
  for (std::size_t i = 0; i < recording.size(); ++i)
    if (std::fabs(recording[i]) > threshold) {
      if (!shape.found) first = i;
      shape.found = true;
      last = i;
    }
  if (!shape.found) return shape;
  const double fade_below_edge = 0.5 * (160.0 + EDGE_DB) / 160.0;
  shape.seconds = static_cast<double>(last - first) / rate_hz + 2.0 * fade_below_edge;
  // One second in the middle of the plateau.
  const std::size_t from = (first + last) / 2 - rate_hz / 2, to = from + rate_hz;
  float top = 0.0f;
  int changes = 0;
  for (std::size_t i = from; i < to && i < recording.size(); ++i) {
    top = std::max(top, std::fabs(recording[i]));
    if (i > from) changes += (recording[i - 1] < 0.0f) != (recording[i] < 0.0f);
  }
  shape.level_db = 20.0 * std::log10(top / (peak * audimark::OUTPUT_SCALE));
  shape.frequency_hz = changes / 2.0;
  return shape;
}

// One channel of a recording's interleaved frames.
inline std::vector<float> channel_of(const std::vector<float>& frames, std::size_t channels, std::size_t channel) {
  std::vector<float> out;
  for (std::size_t i = channel; i < frames.size(); i += channels) out.push_back(frames[i]);
  return out;
}

struct EarBurst {
  std::size_t index;
  int level;
  audimark::Ear ear;
};

// A recording's bursts, each played to one ear or both: each exact in the
// channels its ear hears (front-left, front-right: the first two of
// `channels`) and exact silence in every other channel, in the order played.
// `side[c]`, where given for a channel past the first two, lets the server
// copy that side's voice there (a rear or side channel on the same side):
// it must then be silent whenever that side is, so that nothing of a burst
// reaches the other ear. `tolerance` as for match_burst.
inline void expect_in_their_ears(const std::vector<float>& frames, const std::vector<EarBurst>& played,
                                 std::uint32_t rate = 44100, float tolerance = 0.0f, std::size_t channels = 2,
                                 const std::vector<std::optional<audimark::Ear>>& side = {}) {
  std::vector<std::vector<float>> each;
  for (std::size_t c = 0; c < channels; ++c) each.push_back(channel_of(frames, channels, c));
  auto name = [](std::size_t c) { return c == 0 ? std::string("front-left") : c == 1 ? std::string("front-right") : "channel " + std::to_string(c); };
  std::size_t from = 0;
  for (const EarBurst& p : played) {
    SCOPED_TRACE(::testing::Message() << audimark::TEST_FREQUENCIES_HZ[p.index] << " Hz at -" << p.level
                                      << " dB" << audimark::ear_suffix(p.ear));
    const std::vector<float> burst = expected_burst(p.index, p.level, rate);
    std::optional<std::size_t> start;
    for (std::size_t c = 0; c < 2; ++c) {
      if (!audimark::sounds_in(p.ear, c == 0 ? audimark::Ear::Left : audimark::Ear::Right)) continue;
      const BurstMatch m = match_burst(each[c], burst, from, tolerance);
      EXPECT_EQ(m.problem, "") << name(c);
      if (start) {
        EXPECT_EQ(m.start, *start) << "both channels in step";
      }
      start = m.start;
    }
    ASSERT_TRUE(start);
    ASSERT_LE(*start + burst.size(), each[0].size()) << "recorded to its end";
    for (std::size_t c = 0; c < channels; ++c) {
      if (c < 2 && audimark::sounds_in(p.ear, c == 0 ? audimark::Ear::Left : audimark::Ear::Right)) continue;
      if (c >= 2 && c < side.size() && side[c] && audimark::sounds_in(p.ear, *side[c])) continue;
      const auto begin = each[c].begin() + static_cast<std::ptrdiff_t>(*start);
      EXPECT_TRUE(std::all_of(begin, begin + static_cast<std::ptrdiff_t>(burst.size()), [](float s) { return s == 0.0f; }))
          << "silence in " << name(c);
    }
    from = *start + burst.size();
  }
}

// In-place radix-2 FFT; `x.size()` a power of two.
inline void fft(std::vector<std::complex<double>>& x) {
  const std::size_t n = x.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2.0 * M_PI / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w = 1.0;
      for (std::size_t k = 0; k < len / 2; ++k, w *= step) {
        const std::complex<double> a = x[i + k], b = x[i + k + len / 2] * w;
        x[i + k] = a + b;
        x[i + k + len / 2] = a - b;
      }
    }
  }
}

// What a low tone's recording puts where the ear is keenest: in every
// 2048-sample frame (Hann window, hop 512) the energy above 1 kHz, the
// worst frame's against the loudest frame's whole energy, in dB. A click
// shows as broadband energy in the frames around it.
inline double high_band_db(const std::vector<float>& recording, std::uint32_t rate_hz) {
  constexpr std::size_t N = 2048, HOP = 512;
  const std::size_t first_high_bin = static_cast<std::size_t>(std::ceil(1000.0 * N / rate_hz));
  std::vector<double> window(N);
  for (std::size_t i = 0; i < N; ++i) window[i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / N);
  double plateau = 0.0, worst = 0.0;
  std::vector<std::complex<double>> x(N);
  for (std::size_t at = 0; at + N <= recording.size(); at += HOP) {
    for (std::size_t i = 0; i < N; ++i) x[i] = recording[at + i] * window[i];
    fft(x);
    double all = 0.0, high = 0.0;
    for (std::size_t k = 1; k < N / 2; ++k) {
      all += std::norm(x[k]);
      if (k >= first_high_bin) high += std::norm(x[k]);
    }
    plateau = std::max(plateau, all);
    worst = std::max(worst, high);
  }
  return plateau > 0.0 ? 10.0 * std::log10(std::max(worst, 1e-300) / plateau) : 0.0;
}

}  // namespace e2e
