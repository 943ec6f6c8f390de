#include "gui/audiogram.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

#include "gui/palette.h"
#include "gui/scale.h"
#include "gui/window_plan.h"

namespace audimark {

namespace {

constexpr std::array<std::int32_t, 10> OCTAVE_LABELS_HZ = {31, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
constexpr std::int32_t GRID_STEP_DB = 20;
constexpr float MARKER_RADIUS = 5.0f;  // points
constexpr float STROKE = 2.0f;         // points

// The joining lines at half strength, so that the marks stand out.
ImU32 faint(ImU32 colour) { return with_alpha(colour, 128); }

// Left as an X, Right as an O, Both as a diamond: the audiogram's own
// symbols, told apart without colour too.
void marker(ImDrawList* draw, ImVec2 at, Ear ear) {
  const float r = pt(MARKER_RADIUS), w = pt(STROKE);
  const ImU32 colour = ear_colour(ear);
  switch (ear) {
    case Ear::Left:
      draw->AddLine(ImVec2(at.x - r, at.y - r), ImVec2(at.x + r, at.y + r), colour, w);
      draw->AddLine(ImVec2(at.x - r, at.y + r), ImVec2(at.x + r, at.y - r), colour, w);
      break;
    case Ear::Right: draw->AddCircle(at, r, colour, 0, w); break;
    case Ear::Both:
      draw->AddQuad(ImVec2(at.x, at.y - r), ImVec2(at.x + r, at.y), ImVec2(at.x, at.y + r), ImVec2(at.x - r, at.y), colour, w);
      break;
  }
}

// "No response" at the level of the mark: an arrow pointing down from it,
// outwards on the ear's side as audiograms draw it (left ear to the right).
void no_response_arrow(ImDrawList* draw, ImVec2 at, Ear ear) {
  const float r = pt(MARKER_RADIUS), w = pt(STROKE);
  const float side = ear == Ear::Left ? 1.0f : ear == Ear::Right ? -1.0f : 0.0f;
  const ImVec2 from(at.x + side * r * 0.8f, at.y + r * 1.2f), tip(at.x + side * r * 2.0f, at.y + r * 3.4f);
  draw->AddLine(from, tip, ear_colour(ear), w);
  const float dx = tip.x - from.x, dy = tip.y - from.y, length = std::sqrt(dx * dx + dy * dy);
  const float ux = dx / length, uy = dy / length, head = r * 0.9f;
  draw->AddTriangleFilled(ImVec2(tip.x + ux * head * 0.6f, tip.y + uy * head * 0.6f),
                          ImVec2(tip.x - ux * head * 0.6f - uy * head * 0.6f, tip.y - uy * head * 0.6f + ux * head * 0.6f),
                          ImVec2(tip.x - ux * head * 0.6f + uy * head * 0.6f, tip.y - uy * head * 0.6f - ux * head * 0.6f),
                          ear_colour(ear));
}

// An earlier check's marks at this alpha, its lines fainter still: behind
// today's, and told from them by more than colour (the lines are dashed).
constexpr unsigned EARLIER_MARK_ALPHA = 100, EARLIER_LINE_ALPHA = 70;

// Scales the alpha of every vertex drawn since `first`: the same symbols as
// today's, whatever marker draws them with.
void fade_since(ImDrawList* draw, int first, unsigned alpha) {
  for (int v = first; v < draw->VtxBuffer.Size; ++v) {
    ImU32& col = draw->VtxBuffer[v].col;
    const unsigned a = (col >> IM_COL32_A_SHIFT) & 0xFFu;
    col = with_alpha(col, a * alpha / 255u);
  }
}

// A result the guided check doubts: faded, though less than an earlier
// check's, with a question mark beside it.
constexpr unsigned DOUBTFUL_ALPHA = 150;
constexpr const char* DOUBT_MARK = "?";

void doubt_mark(ImDrawList* draw, ImFont* font, float size, ImVec2 at) {
  draw->AddText(font, size, ImVec2(at.x + pt(MARKER_RADIUS + 2), at.y - pt(MARKER_RADIUS) - size * 0.8f), AXIS_LABEL,
                DOUBT_MARK);
}

void faded_marker(ImDrawList* draw, ImVec2 at, Ear ear) {
  const int first = draw->VtxBuffer.Size;
  marker(draw, at, ear);
  fade_since(draw, first, EARLIER_MARK_ALPHA);
}

void dashed_line(ImDrawList* draw, ImVec2 a, ImVec2 b, ImU32 colour, float width) {
  const float dash = pt(4.0f), gap = pt(3.0f);
  const float length = std::hypot(b.x - a.x, b.y - a.y);
  if (length <= 0.0f) return;
  const ImVec2 step((b.x - a.x) / length, (b.y - a.y) / length);
  for (float s = 0.0f; s < length; s += dash + gap) {
    const float e = std::min(s + dash, length);
    draw->AddLine(ImVec2(a.x + step.x * s, a.y + step.y * s), ImVec2(a.x + step.x * e, a.y + step.y * e), colour, width);
  }
}

// How far a mark moves sideways where another ear's mark at the same
// frequency lies within reach: Left to the right, Right to the left, Both
// stays, so that each shows.
float coincide_shift(const std::array<std::optional<float>, EAR_COUNT>& ys, Ear ear) {
  const auto e = static_cast<std::size_t>(ear);
  bool near = false;
  for (std::size_t o = 0; o < EAR_COUNT; ++o)
    near |= o != e && ys[o] && ys[e] && std::fabs(*ys[o] - *ys[e]) < pt(2 * MARKER_RADIUS);
  return !near || ear == Ear::Both ? 0.0f : pt((ear == Ear::Left ? 1.2f : -1.2f) * MARKER_RADIUS);
}

// One check's marks, each ear's joined in frequency order except where
// there was no response, which stands on its own with its arrow.
struct Mark {
  bool shown = false, no_response = false, doubtful = false;
  std::int32_t level_db = 0;
};
using Marks = std::array<std::array<Mark, FREQUENCY_COUNT>, EAR_COUNT>;

template <class XOf, class YOf>
bool draw_marks(ImDrawList* draw, const Marks& marks, bool earlier, XOf x_of, YOf y_of, float bottom) {
  const float r = pt(MARKER_RADIUS);
  // No response sits high enough that its arrow stays inside the plot.
  auto y_at = [&](const Mark& m) { return m.no_response ? std::min(y_of(m.level_db), bottom - 3.6f * r) : y_of(m.level_db); };
  std::array<std::array<ImVec2, FREQUENCY_COUNT>, EAR_COUNT> at{};
  for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) {
    std::array<std::optional<float>, EAR_COUNT> ys{};
    for (std::size_t e = 0; e < EAR_COUNT; ++e)
      if (marks[e][i].shown) ys[e] = y_at(marks[e][i]);
    for (std::size_t e = 0; e < EAR_COUNT; ++e)
      if (ys[e]) at[e][i] = ImVec2(x_of(TEST_FREQUENCIES_HZ[i]) + coincide_shift(ys, static_cast<Ear>(e)), *ys[e]);
  }
  for (std::size_t e = 0; e < EAR_COUNT; ++e) {
    const ImU32 colour = earlier ? with_alpha(ear_colour(static_cast<Ear>(e)), EARLIER_LINE_ALPHA)
                                 : faint(ear_colour(static_cast<Ear>(e)));
    std::optional<ImVec2> last;
    for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) {
      const Mark& m = marks[e][i];
      if (!m.shown) continue;
      if (m.no_response) last.reset();
      if (m.no_response) continue;
      if (last) earlier ? dashed_line(draw, *last, at[e][i], colour, pt(1.5f)) : draw->AddLine(*last, at[e][i], colour, pt(1.5f));
      last = at[e][i];
    }
  }
  bool any_doubtful = false;
  ImFont* small = font_of_size(12.0f);
  for (std::size_t e = 0; e < EAR_COUNT; ++e)
    for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) {
      const Mark& m = marks[e][i];
      if (!m.shown) continue;
      const int first = draw->VtxBuffer.Size;
      marker(draw, at[e][i], static_cast<Ear>(e));
      if (m.no_response) no_response_arrow(draw, at[e][i], static_cast<Ear>(e));
      if (m.doubtful && !earlier) doubt_mark(draw, small, pt(12.0f), at[e][i]);
      if (earlier) fade_since(draw, first, EARLIER_MARK_ALPHA);
      else if (m.doubtful) fade_since(draw, first, DOUBTFUL_ALPHA);
      any_doubtful |= m.doubtful && !earlier;
    }
  return any_doubtful;
}

Marks todays_marks(const ToneApp& app) {
  Marks marks{};
  for (std::size_t e = 0; e < EAR_COUNT; ++e)
    for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i)
      marks[e][i] = {app.results.set[e][i], app.results.no_response[e][i], app.results.doubtful[e][i], app.results.level_db[e][i]};
  return marks;
}

// An earlier "NR" stands at the loudest level tried, or, in the older tables
// that do not give it, at the loudest end.
Marks earlier_marks(const LevelsTable& earlier) {
  Marks marks{};
  for (std::size_t e = 0; e < EAR_COUNT; ++e)
    for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) {
      const bool nr = earlier.no_response[e][i];
      marks[e][i] = {earlier.level_db[e][i].has_value() || nr, nr, earlier.doubtful[e][i],
                     earlier.level_db[e][i].value_or(0)};
    }
  return marks;
}

std::string khz_label(std::int32_t hz) { return hz >= 1000 ? std::to_string(hz / 1000) + "k" : std::to_string(hz); }

}  // namespace

std::vector<AudiogramPoint> audiogram_points(const ToneApp& app) {
  std::vector<AudiogramPoint> points;
  for (std::size_t e = 0; e < EAR_COUNT; ++e)
    for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i)
      if (app.results.set[e][i]) points.push_back({static_cast<Ear>(e), i, app.results.level_db[e][i]});
  return points;
}

void show_audiogram(const ToneApp& app, float height) {
  const ImVec2 space(ImGui::GetContentRegionAvail().x, height);
  if (space.y < pt(AUDIOGRAM_MIN_HEIGHT) || space.x < pt(AUDIOGRAM_MIN_HEIGHT)) {
    ImGui::Dummy(ImVec2(0.0f, std::max(height, 0.0f)));
    return;
  }
  ImGui::Dummy(space);
  const ImVec2 p0 = ImGui::GetItemRectMin(), p1 = ImGui::GetItemRectMax();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  ImFont* small = font_of_size(12.0f);
  const float label = pt(12.0f);

  // The plot: room for the levels' labels on the left, the frequencies
  // below, the legend above.
  const float level_labels = small->CalcTextSizeA(label, FLT_MAX, 0.0f, "-120 dB").x;
  const float L = std::round(p0.x + level_labels + pt(10)), R = std::round(p1.x - pt(12));
  const float T = std::round(p0.y + pt(CHART_TOP_MARGIN)), B = std::round(p1.y - pt(CHART_BOTTOM_MARGIN));
  if (B - T < pt(40)) return;
  auto x_of = [&](std::int32_t hz) {
    const double span = std::log2(16000.0 / 25.0);
    return L + static_cast<float>(std::log2(hz / 25.0) / span) * (R - L);
  };
  // Quieter, more attenuation, at the top: the same way up as the sliders.
  auto y_of = [&](std::int32_t db) { return B - static_cast<float>(db) / MAX_LEVEL_DB * (B - T); };

  draw->PushClipRect(p0, p1, true);
  draw->AddRectFilled(ImVec2(L, T), ImVec2(R + 1, B + 1), CHART_BACKGROUND);
  // Every grid line labelled where the plot is tall enough; on a short one
  // every second or third, so that no two labels run into each other. As
  // the sliders' labels read: "-40 dB".
  const float per_line = (B - T) * GRID_STEP_DB / MAX_LEVEL_DB;
  const std::int32_t labelled = per_line >= label * 1.2f ? 1 : per_line * 2 >= label * 1.2f ? 2 : 3;
  for (std::int32_t db = 0; db <= MAX_LEVEL_DB; db += GRID_STEP_DB) {
    const float y = std::round(y_of(db)) + 0.5f;
    draw->AddLine(ImVec2(L, y), ImVec2(R, y), GRID, pt(1.0f));
    if ((db / GRID_STEP_DB) % labelled != 0) continue;
    char text[16];
    std::snprintf(text, sizeof text, "-%d dB", db);
    const ImVec2 size = small->CalcTextSizeA(label, FLT_MAX, 0.0f, text);
    draw->AddText(small, label, ImVec2(L - pt(6) - size.x, y - size.y / 2), AXIS_LABEL, text);
  }
  for (const std::int32_t hz : OCTAVE_LABELS_HZ) {
    const float x = std::round(x_of(hz)) + 0.5f;
    draw->AddLine(ImVec2(x, T), ImVec2(x, B), GRID, pt(1.0f));
    const std::string text = khz_label(hz);
    const ImVec2 size = small->CalcTextSizeA(label, FLT_MAX, 0.0f, text.c_str());
    draw->AddText(small, label, ImVec2(x - size.x / 2, B + pt(3)), AXIS_LABEL, text.c_str());
  }
  draw->AddRect(ImVec2(L, T), ImVec2(R + 1, B + 1), BORDER, 0.0f, 0, pt(1.0f));

  draw->PushClipRect(ImVec2(L, T), ImVec2(R + 1, B + 1), true);
  if (app.earlier) draw_marks(draw, earlier_marks(*app.earlier), true, x_of, y_of, B);
  const bool any_doubtful = draw_marks(draw, todays_marks(app), false, x_of, y_of, B);
  draw->PopClipRect();

  // The legend above the plot, and what the numbers are at its right end.
  float x = L;
  const float legend_y = p0.y + pt(4) + label / 2;
  for (const Ear ear : {Ear::Left, Ear::Right, Ear::Both}) {
    const char* name = ear_name(ear);
    marker(draw, ImVec2(x + pt(MARKER_RADIUS), legend_y), ear);
    draw->AddText(small, label, ImVec2(x + pt(2 * MARKER_RADIUS + 5), legend_y - label * 0.6f), AXIS_LABEL, name);
    x += pt(2 * MARKER_RADIUS + 5) + small->CalcTextSizeA(label, FLT_MAX, 0.0f, name).x + pt(18);
  }
  if (any_doubtful) {
    const int first = draw->VtxBuffer.Size;
    marker(draw, ImVec2(x + pt(MARKER_RADIUS), legend_y), Ear::Both);
    doubt_mark(draw, small, label, ImVec2(x + pt(MARKER_RADIUS), legend_y));
    fade_since(draw, first, DOUBTFUL_ALPHA);
    draw->AddText(small, label, ImVec2(x + pt(2 * MARKER_RADIUS + 12), legend_y - label * 0.6f), AXIS_LABEL, "doubtful");
    x += pt(2 * MARKER_RADIUS + 12) + small->CalcTextSizeA(label, FLT_MAX, 0.0f, "doubtful").x + pt(18);
  }
  if (app.earlier) {
    dashed_line(draw, ImVec2(x, legend_y), ImVec2(x + pt(4 * MARKER_RADIUS), legend_y),
                with_alpha(BOTH_EARS_COLOUR, EARLIER_LINE_ALPHA), pt(1.5f));
    faded_marker(draw, ImVec2(x + pt(2 * MARKER_RADIUS), legend_y), Ear::Both);
    draw->AddText(small, label, ImVec2(x + pt(4 * MARKER_RADIUS + 5), legend_y - label * 0.6f), AXIS_LABEL, "earlier");
  }
  const ImVec2 caption = small->CalcTextSizeA(label, FLT_MAX, 0.0f, CHART_CAPTION);
  draw->AddText(small, label, ImVec2(std::max(R - caption.x, x + pt(120)), legend_y - label * 0.6f), AXIS_LABEL,
                CHART_CAPTION);
  draw->PopClipRect();
}

}  // namespace audimark
