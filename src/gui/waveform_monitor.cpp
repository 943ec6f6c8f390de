#include "gui/waveform_monitor.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tone/saturate.h"
#include "gui/held_slider.h"
#include "gui/palette.h"
#include "gui/scale.h"

namespace audimark {

namespace {

constexpr float FREE_WIDTH_RIGHT = 48.0f;  // for the "Time" slider
constexpr float MIN_PLOT_WIDTH = 200.0f;
constexpr float TIME_SLIDER_WIDTH = 36.0f;
constexpr double TIME_MIN_S = 0.1, TIME_MAX_S = 2.0, TIME_STEP_S = 0.1;

constexpr ImU32 BACKGROUND = IM_COL32(20, 20, 26, 255);
constexpr ImU32 MIDLINE = IM_COL32(220, 220, 230, 180);
constexpr ImU32 WHITE = IM_COL32(255, 255, 255, 255);
constexpr ImU32 TIME_READOUT = IM_COL32(220, 230, 255, 255);
constexpr ImU32 TRACE = IM_COL32(51, 230, 77, 255);
constexpr ImU32 MESSAGE = IM_COL32(230, 192, 76, 255);

void text(ImDrawList* draw, float size, ImVec2 at, ImU32 colour, const char* s) {
  draw->AddText(font_of_size(size), pt(size), at, colour, s);
}

// An outline whose stroke lies inside the rectangle, as four filled strips:
// a stroked rectangle is centred on a path half a pixel in and smears over
// two pixel rows once anti-aliased.
void inner_outline(ImDrawList* draw, ImVec2 p0, ImVec2 p1, ImU32 colour, float width) {
  draw->AddRectFilled(p0, ImVec2(p1.x, p0.y + width), colour);
  draw->AddRectFilled(ImVec2(p0.x, p1.y - width), p1, colour);
  draw->AddRectFilled(ImVec2(p0.x, p0.y + width), ImVec2(p0.x + width, p1.y - width), colour);
  draw->AddRectFilled(ImVec2(p1.x - width, p0.y + width), ImVec2(p1.x, p1.y - width), colour);
}

// Grid, readouts, labels, then the trace or the message; all clipped to the plot.
void draw_plot(ImDrawList* draw, ImVec2 p0, ImVec2 p1, const MonitorSnapshot& snap) {
  const float L = p0.x + pt(14), R = p1.x - pt(14), T = p0.y + pt(14), B = p1.y - pt(20);
  const float W = R - L, H = B - T;
  const float M = p0.y + 0.6f * (p1.y - p0.y);

  for (int i = 0; i <= 8; ++i) {
    const float y = T + static_cast<float>(i) * H * 0.125f;
    draw->AddLine(ImVec2(L, y), ImVec2(R, y), GRID, pt(1.0f));
  }
  for (int j = 0; j <= 10; ++j) {
    const float x = L + static_cast<float>(j) * W / 10.0f;
    draw->AddLine(ImVec2(x, T), ImVec2(x, B), GRID, pt(1.0f));
  }
  draw->AddLine(ImVec2(L, M), ImVec2(R, M), MIDLINE, pt(1.3f));

  char line[160];
  text(draw, 17, ImVec2(p0.x + pt(20), p0.y + pt(12)), WHITE, frequency_readout(snap).c_str());
  text(draw, 15, ImVec2(p0.x + pt(20), p0.y + pt(36)), WHITE, level_readout(snap).c_str());
  std::snprintf(line, sizeof line, "Time Window: %.2f s", snap.shown_seconds);
  text(draw, 13, ImVec2(p1.x - pt(160), p0.y + pt(14)), TIME_READOUT, line);
  text(draw, 12, ImVec2(p0.x + pt(14), p1.y - pt(16)), AXIS_LABEL, "-");
  text(draw, 12, ImVec2(p1.x - pt(40), p1.y - pt(16)), AXIS_LABEL, "now");

  if (!snap.has_signal) {
    text(draw, 14, ImVec2(p0.x + pt(20), M - pt(10)), MESSAGE, "No recent tone output");
    return;
  }
  // One vertex per sample, in single precision, drawn as consecutive
  // polylines that share their end points so each stays under the index limit.
  const std::size_t n = snap.samples.size();
  const float z = static_cast<float>(snap.zoom);
  const float scale = 0.42f * H;
  const float last = static_cast<float>(n - 1);
  std::vector<ImVec2> points(n);
  for (std::size_t k = 0; k < n; ++k)
    points[k] = ImVec2(L + (static_cast<float>(k) / last) * W, M - (z * snap.samples[k]) * scale);
  for (std::size_t start = 0; start + 1 < n; start += TRACE_CHUNK_POINTS) {
    const std::size_t count = std::min(TRACE_CHUNK_POINTS + 1, n - start);
    draw->AddPolyline(&points[start], static_cast<int>(count), TRACE, ImDrawFlags_None, pt(2.0f));
  }
}

// The "Time" slider: reads the window in one spell, stores a change in another.
void time_slider(SharedAudio& shared, float height) {
  double value = 0.5;
  {
    auto state = shared.lock();
    if (!state.failed()) value = state->window_seconds;
  }
  const double before = value;
  const ImVec2 size(pt(TIME_SLIDER_WIDTH), height);
  const bool moved = ImGui::VSliderScalar("##time", size, ImGuiDataType_Double, &value, &TIME_MIN_S, &TIME_MAX_S, "%.1f") &&
                     !pointer_lost_while_held();
  // ImGui puts a slider's label beside it; ours goes inside, at the bottom
  // (the value is shown at the top).
  const ImVec2 frame = ImGui::GetItemRectMin();
  ImFont* font = font_of_size(12);
  const float label_width = font->CalcTextSizeA(pt(12), 1e9f, 0.0f, "Time").x;
  ImGui::GetWindowDrawList()->AddText(font, pt(12), ImVec2(frame.x + (size.x - label_width) / 2, frame.y + size.y - pt(18)),
                                      ImGui::GetColorU32(ImGuiCol_Text), "Time");
  value = std::clamp(std::round(value / TIME_STEP_S) * TIME_STEP_S, TIME_MIN_S, TIME_MAX_S);
  if (!moved || value == before) return;
  auto state = shared.lock();
  if (!state.failed()) state->window_seconds = value;
}

}  // namespace

std::size_t window_length(double window_seconds, std::size_t ring_length, std::uint32_t rate_hz) {
  const auto count = saturating_cast<std::size_t>(std::round(window_seconds * static_cast<double>(rate_hz)));
  return std::clamp<std::size_t>(count, 2, ring_length);
}

std::optional<MonitorSnapshot> take_monitor_snapshot(SharedAudio& shared) {
  MonitorSnapshot snap;
  // Allocated and touched before the lock is taken, so no page fault of a
  // fresh 128 KiB buffer lands in the copy that the audio thread waits for.
  snap.samples.resize(HISTORY_LEN);
  auto state = shared.lock();
  if (state.failed()) return std::nullopt;

  snap.peak = state->amplitude * OUTPUT_SCALE;
  snap.zoom = snap.peak > 0.0 ? 1.0 / snap.peak : 1.0;
  const std::vector<float>& ring = state->history;
  const std::size_t len = ring.size();
  const std::size_t n = window_length(state->window_seconds, len, state->sample_rate_hz);
  const std::size_t start = (len - n + state->write_index) % len;
  const std::size_t first = std::min(n, len - start);  // up to the ring's end, then from slot 0
  snap.samples.resize(std::min(n, snap.samples.size()));  // shrinking keeps the buffer
  std::copy_n(ring.begin() + static_cast<std::ptrdiff_t>(start), first, snap.samples.begin());
  std::copy_n(ring.begin(), n - first, snap.samples.begin() + static_cast<std::ptrdiff_t>(first));
  // NaN compares false, so it counts as silence.
  snap.has_signal = std::any_of(ring.begin(), ring.end(), [](float s) { return std::fabs(s) > SILENCE_THRESHOLD; });
  snap.playing = !state->finished;
  snap.burst_started = state->burst_started;
  snap.frequency_hz = state->frequency_hz;
  snap.ear = state->ear;
  snap.shown_seconds = static_cast<double>(n) / static_cast<double>(state->sample_rate_hz);
  return snap;
}

std::string frequency_readout(const MonitorSnapshot& snap) {
  if (!snap.burst_started) return "Frequency: no tone yet";
  char line[80];
  std::snprintf(line, sizeof line, "Frequency: %d Hz%s", snap.frequency_hz, ear_suffix(snap.ear));
  return line;
}

std::string level_readout(const MonitorSnapshot& snap) {
  if (!snap.burst_started) return "Amplitude: -  |  Output: -  |  Zoom: x1.00";
  char line[160];
  std::snprintf(line, sizeof line, "Amplitude: %.8f  |  Output: %.6f%%  |  Zoom: x%.2f", snap.peak, snap.peak * 100.0,
                snap.zoom);
  return line;
}

std::optional<ScreenRect> show_waveform_monitor(SharedAudio& shared, float height) {
  // The plot area, hover only: the monitor reads no input
  const float available = ImGui::GetContentRegionAvail().x;
  const float wanted = available - pt(FREE_WIDTH_RIGHT);
  const float width = std::isnan(wanted) ? pt(MIN_PLOT_WIDTH) : std::max(wanted, pt(MIN_PLOT_WIDTH));
  ImGui::Dummy(ImVec2(width, height));
  // On whole pixels, so that the border is crisp at fractional scales too.
  const auto pixel = [](ImVec2 p) { return ImVec2(std::round(p.x), std::round(p.y)); };
  const ImVec2 p0 = pixel(ImGui::GetItemRectMin()), p1 = pixel(ImGui::GetItemRectMax());

  const std::optional<MonitorSnapshot> snap = take_monitor_snapshot(shared);

  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PushClipRect(p0, p1, true);
  draw->AddRectFilled(p0, p1, BACKGROUND);
  inner_outline(draw, p0, p1, BORDER, std::max(1.0f, std::round(pt(1.0f))));
  if (snap) draw_plot(draw, p0, p1, *snap);
  draw->PopClipRect();

  ImGui::SameLine();
  time_slider(shared, height);
  if (!snap || !(snap->playing || snap->has_signal)) return std::nullopt;
  return ScreenRect{p0.x, p0.y, p1.x, p1.y};
}

}  // namespace audimark
