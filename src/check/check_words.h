// What the window says about a guided check, in words: its progress
// between frequencies and its outcome. Plain functions of the check's state.
#pragma once

#include <string>
#include <vector>

#include "check/guided_check.h"

namespace audimark {

// Seconds a frequency takes until the check has measured its own.
inline constexpr double SECONDS_PER_FREQUENCY_GUESS = 30.0;

// "left ear", "right ear", "both ears", "right then left ear".
std::string ears_words(const std::vector<Ear>& ears);

// "5 min 52 s", or "48 s".
std::string duration_words(double seconds);

// About how long the frequencies still to come take, from this check's own
// pace so far. Changes only when a frequency's result comes in.
double seconds_left(const Check& check);

// "2000 Hz, 3 of 9, right ear. About 4 min left." The headphone check has a
// line of its own.
std::string progress_line(const Check& check);

// The outcome: how far it got, its time, the quality verdict with its
// reasons, retests that differ with both levels, and how many results are
// doubtful. `now` counts for a stopped check.
std::string summary_text(const Check& check, double now, bool stopped);

}  // namespace audimark
