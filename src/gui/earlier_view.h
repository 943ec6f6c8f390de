// The way back from "Copy levels": "Paste earlier" and Ctrl+V take an
// earlier table from the clipboard, "Clear earlier" drops it, and below the
// chart a line says what differs, or what was wrong with the clipboard.
// Main thread only.
#pragma once

#include <string_view>

#include "gui/tone_app.h"

namespace audimark {

// Takes a table from clipboard text: the earlier levels, or, when it is not
// one, the message, with everything shown left as it was.
void paste_earlier(ToneApp& app, std::string_view clipboard);

// The two buttons, on the current line, which stays open after them; their
// width with the space after them, in pixels.
float earlier_buttons_width();
void show_earlier_buttons(ToneApp& app, FrameServices& services);

// The lines below the chart: the differences while an earlier table is
// shown, then one line that is always there, for a message, so that a
// message moves nothing else. Their height, in pixels.
float earlier_notes_height(const ToneApp& app);
void show_earlier_notes(const ToneApp& app);

}  // namespace audimark
