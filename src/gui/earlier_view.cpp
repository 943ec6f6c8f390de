/*
 * Copies today's levels out as a table, takes an earlier one in, and writes the lines that compare
 * the two. The application record carries the state between frames: the earlier table with its
 * age, the last paste's message and the time of the last copy. The notes are worked out afresh
 * whenever they are measured or drawn, so they follow changes in the results. The height function
 * and the drawing function share the same line and column sums and need the same content width, or
 * the reserved room will not match what is drawn.
 */
#include "gui/earlier_view.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gui/layout.h"
#include "gui/reading_view.h"
#include "gui/scale.h"
#include "results/comparison.h"

namespace audimark {

namespace {

constexpr const char* PASTE_LABEL = "Paste earlier";
constexpr const char* CLEAR_LABEL = "Clear earlier";
constexpr const char* COPY_LABEL = "Copy levels";
constexpr float NOTE_FONT_SIZE = 12.0f;  // points, as the chart's labels
// Rows of differences on show; more scroll. The chart keeps its room.
constexpr int DIFFERENCE_ROWS = 2;
constexpr float DIFFERENCE_GAP = 24.0f;  // points between side-by-side lines

// Asks for the note font by size instead of using the current one, so the answer is the same
// before and after the font is pushed.
float note_line_height() {
  return font_of_size(NOTE_FONT_SIZE)->FontSize + ImGui::GetStyle().ItemSpacing.y;
}

struct DifferenceLine {
  std::string text;
  ReadingTone tone;
};

std::vector<DifferenceLine> difference_lines(const ToneApp& app) {
  std::vector<DifferenceLine> lines;
  // Dereferences app.earlier, so callers check first that there is one. Doubt outranks direction:
  // a doubtful shift stays neutral however large it is.
  for (const Shift& s : shifts(*app.earlier, app.results))
    lines.push_back({shift_line(s), s.doubtful ? ReadingTone::Neutral
                                    : s.worse_db > 0 ? ReadingTone::Worse
                                                     : ReadingTone::Better});
  return lines;
}

// The widest line plus the gap: the differences stand in columns this wide.
float difference_column_width(const std::vector<DifferenceLine>& lines) {
  ImFont* font = font_of_size(NOTE_FONT_SIZE);
  float widest = 0.0f;
  for (const DifferenceLine& line : lines)
    widest = std::max(widest, font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, line.text.c_str()).x);
  return widest + pt(DIFFERENCE_GAP);
}

std::size_t difference_columns(const std::vector<DifferenceLine>& lines) {
  const float width = difference_column_width(lines);
  // At least one column, even where a line is wider than the window: difference_rows divides by
  // this. With 1000 pixels and columns of 300 it gives 3.
  return std::max<std::size_t>(1, static_cast<std::size_t>(ImGui::GetContentRegionAvail().x / width));
}

std::size_t difference_rows(const std::vector<DifferenceLine>& lines) {
  if (lines.empty()) return 0;
  const std::size_t columns = difference_columns(lines);
  // Rounds up, so a part-filled row counts: 7 lines in 3 columns take 3 rows.
  return (lines.size() + columns - 1) / columns;
}

// Their width with the space after them, in pixels.
float earlier_buttons_width() {
  // Two buttons with padding on both sides, and a space after each. It has to match what
  // show_earlier_buttons draws, since the row is placed by this width.
  const ImGuiStyle& style = ImGui::GetStyle();
  return ImGui::CalcTextSize(PASTE_LABEL).x + ImGui::CalcTextSize(CLEAR_LABEL).x +
         4.0f * style.FramePadding.x + 2.0f * style.ItemSpacing.x;
}

void show_earlier_buttons(ToneApp& app, FrameServices& services) {
  const ImGuiIO& io = ImGui::GetIO();
  // The false turns key repeat off: holding Ctrl+V pastes once.
  const bool paste = ImGui::Button(PASTE_LABEL) || (io.KeyCtrl && !io.KeyAlt && ImGui::IsKeyPressedMap(ImGuiKey_V, false));
  ImGui::SameLine();
  ImGui::BeginDisabled(!app.earlier);
  const bool clear = ImGui::Button(CLEAR_LABEL);
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (paste) {
    // ImGui's SDL backend reads SDL's clipboard; its text ends at the first NUL.
    paste_earlier(app, bounded_text(ImGui::GetClipboardText()), services.local_time());
    services.request_repaint_after(REPAINT_INTERVAL_MS);
  }
  if (clear) {
    // The age and the message go with the table, so the notes fall back to the hint.
    app.earlier.reset();
    app.earlier_age_minutes.reset();
    app.paste_error.clear();
    services.request_repaint_after(REPAINT_INTERVAL_MS);
  }
}

// "Copy levels" and Ctrl+C: the levels as a table on the clipboard (through
// the platform's clipboard, which ImGui's SDL backend sets), and "Copied"
// before the button for a moment.
void show_copy_levels(ToneApp& app, FrameServices& services) {
  const ImGuiIO& io = ImGui::GetIO();
  const ImGuiStyle& style = ImGui::GetStyle();
  constexpr double CONFIRM_SECONDS = 2.0;
  const float confirm = ImGui::CalcTextSize("Copied").x + style.ItemSpacing.x;
  // Settled before the button is read, so "Copied" first appears in the next frame, which the
  // repaint request after a copy brings about. A negative copied_at shows nothing.
  const bool shown = app.copied_at >= 0.0 && ImGui::GetTime() - app.copied_at < CONFIRM_SECONDS;
  if (shown) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled("Copied");
  } else {
    // Holds the word's place while it is absent, so the copy button does not shift. The spacing
    // comes off because SameLine adds it again.
    ImGui::Dummy(ImVec2(confirm - style.ItemSpacing.x, 0.0f));
  }
  ImGui::SameLine();
  const bool clicked = ImGui::Button(COPY_LABEL);
  const bool keyed = io.KeyCtrl && !io.KeyAlt && ImGui::IsKeyPressedMap(ImGuiKey_C, false);
  if (clicked || keyed) {
    ImGui::SetClipboardText(levels_table(app, services.local_time()).c_str());
    app.copied_at = ImGui::GetTime();
    services.request_repaint_after(REPAINT_INTERVAL_MS);
  }
  // The confirmation goes by itself.
  if (shown) services.request_repaint_after(std::chrono::milliseconds(250));
}

}  // namespace

std::string levels_table(const ToneApp& app, const LocalTime& now) {
  return write_table(table_of(app.results, AUDIMARK_VERSION, app.rate_hz, app.channels, now));
}

void paste_earlier(ToneApp& app, std::string_view clipboard, const LocalTime& now) {
  TableRead read = read_table(clipboard);
  // A failed read changes only the message: an earlier table already on show stays, with its age.
  if (!read.table) {
    app.paste_error = std::move(read.error);
    return;
  }
  // Reset first, so that an undated table does not inherit the age of the one before it. The date
  // is read before the table is moved away.
  app.earlier_age_minutes.reset();
  if (read.table->written) app.earlier_age_minutes = minutes_between(*read.table->written, now);
  app.earlier = std::move(read.table);
  app.paste_error.clear();
}

void show_table_buttons(ToneApp& app, FrameServices& services) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float copy = ImGui::CalcTextSize(COPY_LABEL).x + 2.0f * style.FramePadding.x;
  const float confirm = ImGui::CalcTextSize("Copied").x + style.ItemSpacing.x;
  // Where the group must start for its last button to end at the right edge: with the edge at 1000
  // and widths of 90, 60 and 230, that is 620. A cursor already at 700 breaks the row; one at 500
  // moves on to 620.
  const float right = ImGui::GetWindowContentRegionMax().x - copy - confirm - earlier_buttons_width();
  ImGui::SameLine();
  if (ImGui::GetCursorPosX() > right) ImGui::NewLine();  // too narrow for one row
  ImGui::SameLine(std::max(right, ImGui::GetCursorPosX()));
  show_earlier_buttons(app, services);
  show_copy_levels(app, services);
}

float earlier_notes_height(const ToneApp& app) {
  if (!app.earlier) return note_line_height();
  // Rows past the limit scroll, so they reserve nothing; the one added below is for the line about
  // the earlier table. No differences give 1 line, five rows give 3.
  const std::size_t rows = std::min<std::size_t>(difference_rows(difference_lines(app)), DIFFERENCE_ROWS);
  return static_cast<float>(rows + 1) * note_line_height();
}

void show_earlier_notes(const ToneApp& app) {
  // Each way out of this function needs its own PopFont, the early return included.
  ImGui::PushFont(font_of_size(NOTE_FONT_SIZE));
  if (!app.earlier) {
    // The line for a message, or the hint.
    if (!app.paste_error.empty())
      ImGui::TextColored(NOTICE_COLOUR, "%s", app.paste_error.c_str());
    else
      ImGui::TextDisabled("\"Paste earlier\" (Ctrl+V) lays levels copied at an earlier check beside these.");
    ImGui::PopFont();
    return;
  }
  const std::vector<DifferenceLine> lines = difference_lines(app);
  if (!lines.empty()) {
    // Counted before the child window opens, as the height function counts them; inside it a
    // scrollbar would leave less width.
    const std::size_t rows = difference_rows(lines), columns = difference_columns(lines);
    const float width = difference_column_width(lines);
    // The child's height leaves out the last row's spacing, because ImGui adds spacing after the
    // child as after any item. The total is then the two rows that were reserved.
    const bool scrolls = rows > DIFFERENCE_ROWS;
    if (scrolls)
      ImGui::BeginChild("##differences",
                        ImVec2(0.0f, DIFFERENCE_ROWS * note_line_height() - ImGui::GetStyle().ItemSpacing.y));
    const float x0 = ImGui::GetCursorPosX();
    for (std::size_t k = 0; k < lines.size(); ++k) {
      if (k % columns != 0) ImGui::SameLine(x0 + static_cast<float>(k % columns) * width);
      ImGui::TextColored(reading_colour(lines[k].tone), "%s", lines[k].text.c_str());
    }
    if (scrolls) ImGui::EndChild();
  }
  // The faded marks' line, and beside it the message, if any: the second
  // half of the line gives way where both do not fit.
  const std::string age = app.earlier_age_minutes ? age_words(*app.earlier_age_minutes) : "undated";
  // snprintf cuts a longer line to fit and still ends it with a NUL.
  char what[160];
  std::snprintf(what, sizeof what, "Faded, earlier: %s (Audimark %s, %u Hz).", age.c_str(), app.earlier->version.c_str(),
                static_cast<unsigned>(app.earlier->rate_hz));
  const std::string full = std::string(what) + " It compares with today's only on the same headphones at the same "
                                               "system volume.";
  const float gap = pt(DIFFERENCE_GAP);
  // A message stands beside a table when a later paste failed. Only then is the width tested:
  // without a message the full sentence is shown whatever the width.
  const bool room = app.paste_error.empty() || ImGui::CalcTextSize(full.c_str()).x + gap +
                                                       ImGui::CalcTextSize(app.paste_error.c_str()).x <=
                                                   ImGui::GetContentRegionAvail().x;
  ImGui::TextUnformatted(room ? full.c_str() : what);
  if (!app.paste_error.empty()) {
    ImGui::SameLine(0.0f, gap);
    ImGui::TextColored(NOTICE_COLOUR, "%s", app.paste_error.c_str());
  }
  ImGui::PopFont();
}

}  // namespace audimark
