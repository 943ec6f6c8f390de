// The reading below the chart: its lines as plain wrapped text, each in its
// tone's colour (see results/reading.h). Main thread only.
#pragma once

#include <imgui.h>

#include <optional>

#include "gui/tone_app.h"
#include "results/reading.h"

namespace audimark {

// Worse in amber, an emergency in red (neither the right ear's nor the
// notices' red), better in green; neutral in the text's own colour.
inline const ImVec4 WORSE_COLOUR{0.96f, 0.62f, 0.26f, 1.0f};
inline const ImVec4 URGENT_COLOUR{1.0f, 0.30f, 0.40f, 1.0f};
inline const ImVec4 BETTER_COLOUR{0.45f, 0.82f, 0.45f, 1.0f};
ImVec4 reading_colour(ReadingTone tone);

// The earlier table as the reading takes it, if one is shown.
std::optional<EarlierCheck> earlier_check(const ToneApp& app);

// The lines' height at the current window's width, in pixels, and the
// lines themselves, drawn there.
float reading_height(const ToneApp& app);
void draw_reading(const ToneApp& app);

}  // namespace audimark
