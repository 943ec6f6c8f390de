// "Copy levels" and the way back: the table Copy levels puts on the
// clipboard; "Paste earlier" and Ctrl+V take an earlier table from the
// clipboard, "Clear earlier" drops it; below the chart, the levels that
// moved since, what the faded marks are and how old, and what was wrong
// with a clipboard. Main thread only.
#pragma once

#include <string>
#include <string_view>

#include "gui/tone_app.h"

namespace audimark {

// The table of today's results, copied at `now`.
std::string levels_table(const ToneApp& app, const LocalTime& now);

// Takes a table from clipboard text, pasted at `now`: the earlier levels
// and their age, or, when it is not one, the message, with everything shown
// left as it was.
void paste_earlier(ToneApp& app, std::string_view clipboard, const LocalTime& now);

// "Paste earlier", "Clear earlier", then "Copy levels" at the right end of
// the current line (on a line of their own where it has no room for them).
// The notices go on a line of their own below, so none can run under a
// button.
void show_table_buttons(ToneApp& app, FrameServices& services);

// The lines below the chart. While an earlier table is shown: the levels
// that moved by 10 dB or more, each in its tone's colour, then the line on
// the faded marks and their age, with a message beside it, so that one
// appearing moves nothing. Otherwise one line, for the message or a hint.
// Their height, in pixels.
float earlier_notes_height(const ToneApp& app);
void show_earlier_notes(const ToneApp& app);

}  // namespace audimark
