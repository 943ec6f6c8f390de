/*
 * Measures and draws the same lines, built afresh from the results and the earlier table on each
 * call. Both passes wrap at the width left in the current window, so the measured height fits the
 * drawing only when the two run at the same width.
 */
#include "gui/reading_view.h"

#include <vector>

namespace audimark {

namespace {

std::vector<ReadingLine> lines_of(const ToneApp& app) { return read_results(app.results, earlier_check(app)); }

}  // namespace

ImVec4 reading_colour(ReadingTone tone) {
  switch (tone) {
    case ReadingTone::Worse: return WORSE_COLOUR;
    case ReadingTone::Urgent: return URGENT_COLOUR;
    case ReadingTone::Better: return BETTER_COLOUR;
    case ReadingTone::Neutral: break;
  }
  return ImGui::GetStyle().Colors[ImGuiCol_Text];
}

std::optional<EarlierCheck> earlier_check(const ToneApp& app) {
  if (!app.earlier) return std::nullopt;
  return EarlierCheck{*app.earlier, app.earlier_age_minutes};
}

float reading_height(const ToneApp& app) {
  const float wrap = ImGui::GetContentRegionAvail().x;
  float height = 0.0f;
  for (const ReadingLine& line : lines_of(app))
    height += ImGui::CalcTextSize(line.text.c_str(), nullptr, false, wrap).y + ImGui::GetStyle().ItemSpacing.y;
  return height;
}

void draw_reading(const ToneApp& app) {
  const float wrap = ImGui::GetContentRegionAvail().x;
  // ImGui takes the wrap position from the window's left edge, so the cursor's x is added to the
  // width.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
  for (const ReadingLine& line : lines_of(app)) {
    ImGui::PushStyleColor(ImGuiCol_Text, reading_colour(line.tone));
    ImGui::TextUnformatted(line.text.c_str());
    ImGui::PopStyleColor();
  }
  ImGui::PopTextWrapPos();
}

}  // namespace audimark
