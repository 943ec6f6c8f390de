// Undoing a stray result: Delete on a level slider that has the keyboard's
// focus, or a right-click on a column, asks once, in a dialog, whether to
// clear that level or every level of the chosen ear; nothing else changes
// (the sliders stay where they stand, a tone sounding plays on). Not while
// a guided check runs. Main thread only.
#pragma once

#include <cstddef>

#include "gui/tone_app.h"

namespace audimark {

// The column's part: asks about `index` in the chosen ear, when that ear
// has any result.
void ask_to_clear(ToneApp& app, std::size_t index);

// The dialog, while one is asked: its buttons, Enter (clears the level) and
// Escape (keeps everything). Call before the panels: while it shows, the
// keyboard is the dialog's alone, and no key reaches the panels. True while
// it shows.
bool show_clear_dialog(ToneApp& app, FrameServices& services);

}  // namespace audimark
