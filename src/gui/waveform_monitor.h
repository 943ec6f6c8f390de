// The waveform monitor in the bottom panel: what the tone engine just sent
// to the sound card, with its readouts and the "Time" slider.
//
// Main thread only. It takes the state's lock in at most three short spells
// per frame (the snapshot, reading the time window, storing it) and never
// draws while holding it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gui/scale.h"
#include "tone/audio_state.h"

namespace audimark {

inline constexpr float MONITOR_HEIGHT = 360.0f;        // points, plot and slider, with room to spare
inline constexpr float SILENCE_THRESHOLD = 1e-9f;
// Longest run of trace points drawn as one polyline: ImGui's 16-bit indices
// wrap silently past 65 535 vertices, and a line takes up to 4 per point.
inline constexpr std::size_t TRACE_CHUNK_POINTS = 8192;

struct MonitorSnapshot {
  std::vector<float> samples;  // the window, oldest first
  double peak = 0.0;
  double zoom = 1.0;
  std::int32_t frequency_hz = 0;
  Ear ear = Ear::Both;  // of the burst shown
  double shown_seconds = 0.0;   // as drawn: no more than the ring holds
  bool has_signal = false;
  bool playing = false;  // a burst is still being generated
  bool burst_started = false;  // else the frequency and peak are no burst's
};

// Samples shown for a time window: round(seconds x rate), clamped to [2, ring].
std::size_t window_length(double window_seconds, std::size_t ring_length, std::uint32_t rate_hz);

// The copy the monitor draws from, taken in one short spell under the lock;
// nothing when the lock carries its failure mark.
std::optional<MonitorSnapshot> take_monitor_snapshot(SharedAudio& shared);

// "Amplitude: ...  |  Output: ...%  |  Zoom: x...", with no figures before
// the first burst.
std::string frequency_readout(const MonitorSnapshot& snapshot);
std::string level_readout(const MonitorSnapshot& snapshot);

// Reads only the shared tone state: the app record is none of its business.
// While the trace moves without input (a burst plays, or the ring still
// holds one and the message has yet to appear), returns the plot, which
// holds everything that moves.
// `height`: of the plot and the slider, in pixels.
std::optional<ScreenRect> show_waveform_monitor(SharedAudio& shared, float height);

}  // namespace audimark
