#include "gui/earlier_view.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gui/layout.h"
#include "gui/scale.h"

namespace audimark {

namespace {

constexpr const char* PASTE_LABEL = "Paste earlier";
constexpr const char* CLEAR_LABEL = "Clear earlier";
constexpr float NOTE_FONT_SIZE = 12.0f;  // points, as the chart's labels
// Rows of differences on show; more scroll. The chart keeps its room.
constexpr int DIFFERENCE_ROWS = 2;
constexpr float DIFFERENCE_GAP = 24.0f;  // points between side-by-side lines

float note_line_height() {
  return font_of_size(NOTE_FONT_SIZE)->FontSize + ImGui::GetStyle().ItemSpacing.y;
}

std::vector<std::string> difference_lines(const ToneApp& app) {
  std::vector<std::string> lines;
  for (const LevelDifference& d :
       level_differences(*app.earlier, app.ear_levels_db, app.ear_levels_set, app.ear_no_response))
    lines.push_back(difference_line(d));
  return lines;
}

// The widest line plus the gap: the differences stand in columns this wide.
float difference_column_width(const std::vector<std::string>& lines) {
  ImFont* font = font_of_size(NOTE_FONT_SIZE);
  float widest = 0.0f;
  for (const std::string& line : lines)
    widest = std::max(widest, font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, line.c_str()).x);
  return widest + pt(DIFFERENCE_GAP);
}

std::size_t difference_columns(const std::vector<std::string>& lines) {
  const float width = difference_column_width(lines);
  return std::max<std::size_t>(1, static_cast<std::size_t>(ImGui::GetContentRegionAvail().x / width));
}

std::size_t difference_rows(const std::vector<std::string>& lines) {
  if (lines.empty()) return 1;  // the line that says none differs
  const std::size_t columns = difference_columns(lines);
  return (lines.size() + columns - 1) / columns;
}

}  // namespace

void paste_earlier(ToneApp& app, std::string_view clipboard) {
  EarlierParse parsed = parse_earlier(clipboard);
  if (!parsed.levels) {
    app.paste_error = std::move(parsed.error);
    return;
  }
  app.earlier = std::move(parsed.levels);
  app.paste_error.clear();
}

float earlier_buttons_width() {
  const ImGuiStyle& style = ImGui::GetStyle();
  return ImGui::CalcTextSize(PASTE_LABEL).x + ImGui::CalcTextSize(CLEAR_LABEL).x +
         4.0f * style.FramePadding.x + 2.0f * style.ItemSpacing.x;
}

void show_earlier_buttons(ToneApp& app, FrameServices& services) {
  const ImGuiIO& io = ImGui::GetIO();
  const bool paste = ImGui::Button(PASTE_LABEL) || (io.KeyCtrl && !io.KeyAlt && ImGui::IsKeyPressedMap(ImGuiKey_V, false));
  ImGui::SameLine();
  ImGui::BeginDisabled(!app.earlier);
  const bool clear = ImGui::Button(CLEAR_LABEL);
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (paste) {
    // ImGui's SDL backend reads SDL's clipboard; its text ends at the first NUL.
    paste_earlier(app, bounded_text(ImGui::GetClipboardText()));
    services.request_repaint_after(REPAINT_INTERVAL_MS);
  }
  if (clear) {
    app.earlier.reset();
    app.paste_error.clear();
    services.request_repaint_after(REPAINT_INTERVAL_MS);
  }
}

float earlier_notes_height(const ToneApp& app) {
  const std::size_t rows = app.earlier ? std::min<std::size_t>(difference_rows(difference_lines(app)), DIFFERENCE_ROWS) : 0;
  return static_cast<float>(rows + 1) * note_line_height();
}

void show_earlier_notes(const ToneApp& app) {
  ImGui::PushFont(font_of_size(NOTE_FONT_SIZE));
  if (app.earlier) {
    const std::vector<std::string> lines = difference_lines(app);
    if (lines.empty()) {
      ImGui::TextUnformatted("No level differs by 10 dB or more from the earlier check");
    } else {
      const std::size_t rows = difference_rows(lines), columns = difference_columns(lines);
      const float width = difference_column_width(lines);
      const bool scrolls = rows > DIFFERENCE_ROWS;
      if (scrolls)
        ImGui::BeginChild("##differences",
                          ImVec2(0.0f, DIFFERENCE_ROWS * note_line_height() - ImGui::GetStyle().ItemSpacing.y));
      const float x0 = ImGui::GetCursorPosX();
      for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k % columns != 0) ImGui::SameLine(x0 + static_cast<float>(k % columns) * width);
        ImGui::TextUnformatted(lines[k].c_str());
      }
      if (scrolls) ImGui::EndChild();
    }
  }
  // The line for a message: always there, so that one appearing moves nothing.
  if (!app.paste_error.empty()) {
    ImGui::TextColored(NOTICE_COLOUR, "%s", app.paste_error.c_str());
  } else if (app.earlier) {
    ImGui::Text("Faded: the earlier check (Audimark %s, %u Hz). It compares with today's only on the same "
                "headphones at the same system volume.",
                app.earlier->version.c_str(), static_cast<unsigned>(app.earlier->rate_hz));
  } else {
    ImGui::TextDisabled("\"Paste earlier\" (Ctrl+V) lays levels copied at an earlier check beside these.");
  }
  ImGui::PopFont();
}

}  // namespace audimark
