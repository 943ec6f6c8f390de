// How the window is shared out: the size it opens at, the columns' pitch,
// and the heights of the strip, the chart, the lines under it and the
// bottom panel. Plain arithmetic on pixels, with no ImGui and no SDL, so
// that a test can ask it about any window.
#pragma once

#include <cstddef>
#include <utility>

namespace audimark {

// The size the window would like, in points: all 33 columns with labels at
// the body size, and every part at its full height with a tall chart.
inline constexpr float PREFERRED_WINDOW_WIDTH = 2440.0f;
inline constexpr float PREFERRED_WINDOW_HEIGHT = 1200.0f;
// The share of the usable screen a window opens within.
inline constexpr int OPENING_SHARE_PERCENT = 90;

// A window `width` x `height` pixels as it opens on a usable area of
// `usable_width` x `usable_height` pixels (0 where unknown).
std::pair<int, int> opening_size(int width, int height, int usable_width, int usable_height);

// The chart's own margins around the plot (points): the legend above, the
// frequencies below, the levels' labels to the left.
inline constexpr float CHART_TOP_MARGIN = 22.0f;
inline constexpr float CHART_BOTTOM_MARGIN = 20.0f;
// The least plot, 1.5 px per dB of the 120 at one pixel per point; and the
// least share of the window's height the chart gets.
inline constexpr float CHART_LEAST_PLOT = 180.0f;
inline constexpr float CHART_LEAST_SHARE = 0.34f;

inline constexpr float LEVEL_SLIDER_FULL_LENGTH = 200.0f;   // points
inline constexpr float LEVEL_SLIDER_LEAST = 120.0f;         // points
inline constexpr float CHECK_SLIDER_LEAST = 60.0f;          // points, while a check runs
inline constexpr float MONITOR_PANEL_FULL = 384.0f;         // points: the 360-point plot, spacing, margins
inline constexpr float MONITOR_PANEL_LEAST = 200.0f;        // points, before the sliders give up length
// Lines under the chart on show at once; more scroll.
inline constexpr int TEXT_LINES_SHOWN = 4;
// Between the columns' labels where every label is at the body size, and
// where they are smaller to fit all 33 across (points).
inline constexpr float COLUMN_GAP = 6.0f;
inline constexpr float COMPACT_COLUMN_GAP = 4.0f;

// What the frame measured, in pixels.
struct LayoutInputs {
  float width = 0, height = 0;      // the window
  float scale = 1;                  // pixels per point
  float padding_x = 0, padding_y = 0;  // each panel's inner margins
  float spacing_x = 0, spacing_y = 0;  // between items
  float above_strip = 0;            // heading, notices, separator, ears' row
  float labels_height = 0;          // a column's label lines, to its slider
  float scrollbar = 0;
  float body_label_width = 0, compact_label_width = 0;  // the widest column label
  float text_height = 0;            // all the lines under the chart
  float text_line = 0;              // one of them
  // The bottom panel holds the check's panel, this tall, while one runs;
  // it folds to one line after a check until a slider plays again.
  bool checking = false;
  float check_panel_height = 0;
  bool monitor_folded = false;
};

struct WindowPlan {
  bool compact_labels = false;
  float column_pitch = 0;     // from one column's left edge to the next
  bool strip_scrolls = false;
  std::size_t columns_shown = 0;  // whole columns in view
  float slider_length = 0;
  float strip_height = 0;     // the labels, sliders and any scroll bar
  float text_height = 0;      // the region under the chart
  float chart_height = 0;     // 0: left out
  float plot_height = 0;      // inside the chart's margins
  float bottom_height = 0;    // the monitor's panel or what stands in for it
  float px_per_db() const;
};

WindowPlan plan_window(const LayoutInputs& in);

}  // namespace audimark
