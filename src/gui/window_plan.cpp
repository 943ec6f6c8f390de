#include "gui/window_plan.h"

#include <algorithm>
#include <cmath>

#include "tone/audio_state.h"

namespace audimark {

std::pair<int, int> opening_size(int width, int height, int usable_width, int usable_height) {
  auto fit = [](int wanted, int across) {
    return across > 0 ? std::min(wanted, across * OPENING_SHARE_PERCENT / 100) : wanted;
  };
  return {fit(width, usable_width), fit(height, usable_height)};
}

float WindowPlan::px_per_db() const { return plot_height / static_cast<float>(MAX_LEVEL_DB); }

WindowPlan plan_window(const LayoutInputs& in) {
  const auto pt = [&](float points) { return points * in.scale; };
  WindowPlan plan;

  // Columns: all 33 at the body size where they fit; else smaller labels,
  // spread over the width where that fits them all; else they scroll.
  const float across = in.width - 2.0f * in.padding_x;
  const float count = static_cast<float>(FREQUENCY_COUNT);
  const float body_pitch = in.body_label_width + in.spacing_x + pt(COLUMN_GAP);
  const float compact_least = in.compact_label_width + pt(COMPACT_COLUMN_GAP);
  const float compact_pitch = in.compact_label_width + in.spacing_x + pt(COLUMN_GAP);
  if (count * body_pitch <= across) {
    plan.column_pitch = body_pitch;
  } else {
    plan.compact_labels = true;
    plan.column_pitch = std::min(std::floor(across / count), compact_pitch);
    plan.strip_scrolls = count * compact_least > across;
    if (plan.strip_scrolls) plan.column_pitch = compact_pitch;
  }
  const float label = plan.compact_labels ? in.compact_label_width : in.body_label_width;
  const float whole = std::floor((across - label) / plan.column_pitch) + 1.0f;
  plan.columns_shown = static_cast<std::size_t>(std::clamp(whole, 0.0f, count));

  // Heights: the lines under the chart up to a few, then the chart's least,
  // then the sliders at full length and the monitor down to its least,
  // then the sliders down to theirs, then the monitor to nothing; what is
  // left over goes to the monitor up to its full height, then to the chart.
  // A check's panel may take length from the sliders, down to their least
  // while a check runs; the folded monitor after it hands the rest to the
  // chart.
  const float line = std::max(in.text_line, 1.0f);
  plan.text_height = std::min(std::max(in.text_height, line), TEXT_LINES_SHOWN * line);
  const float scrollbar = plan.strip_scrolls ? in.scrollbar : 0.0f;
  const float room = in.height - (in.above_strip + in.labels_height + scrollbar + 2.0f * in.spacing_y +
                                  plan.text_height + in.padding_y);
  const float chart_least =
      std::max(std::round(in.height * CHART_LEAST_SHARE), pt(CHART_LEAST_PLOT + CHART_TOP_MARGIN + CHART_BOTTOM_MARGIN));
  const float slider_full = pt(LEVEL_SLIDER_FULL_LENGTH), slider_least = pt(LEVEL_SLIDER_LEAST);
  const float rest = room - chart_least;
  float bottom = std::clamp(rest - slider_full, pt(MONITOR_PANEL_LEAST), pt(MONITOR_PANEL_FULL));
  float slider = std::clamp(rest - bottom, slider_least, slider_full);
  bottom = std::max(std::min(bottom, rest - slider), 0.0f);
  // A window no taller than the monitor's least is all monitor.
  if (in.height <= pt(MONITOR_PANEL_LEAST)) bottom = in.height;
  if (in.checking || in.monitor_folded) {
    const float folded = line + 2.0f * in.padding_y;
    bottom = in.checking ? std::clamp(in.check_panel_height, folded, pt(MONITOR_PANEL_FULL)) : folded;
    // The sliders wait while a check runs: they give up length for its panel.
    slider = std::clamp(rest - bottom, std::min(pt(CHECK_SLIDER_LEAST), slider), slider);
  }
  plan.slider_length = std::round(slider);
  plan.bottom_height = std::round(std::min(bottom, in.height));
  plan.strip_height = in.labels_height + plan.slider_length + scrollbar;
  plan.chart_height = std::max(std::floor(room - plan.slider_length - plan.bottom_height), 0.0f);
  plan.plot_height = std::max(plan.chart_height - pt(CHART_TOP_MARGIN + CHART_BOTTOM_MARGIN), 0.0f);
  return plan;
}

}  // namespace audimark
