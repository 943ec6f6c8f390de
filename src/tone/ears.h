// The ears: which one a tone plays to, and their names, spelled here once
// for every layer (the buttons, the chart's legend, the table's header, the
// titles and the words of the guided check and of the reading).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace audimark {

// Which ear a burst plays to on a stereo stream; a mono stream plays every
// burst to both.
enum class Ear : std::uint8_t { Both, Left, Right };
inline constexpr std::size_t EAR_COUNT = 3;

// As a name: "Left".
inline constexpr std::array<const char*, EAR_COUNT> EAR_NAMES = {"Both", "Left", "Right"};
// In running text: "left ear".
inline constexpr std::array<const char*, EAR_COUNT> EAR_WORDS = {"both ears", "left ear", "right ear"};
// After a burst's name in the title and the monitor: nothing for Both.
inline constexpr std::array<const char*, EAR_COUNT> EAR_SUFFIXES = {"", " (left ear)", " (right ear)"};

inline constexpr const char* ear_name(Ear ear) { return EAR_NAMES[static_cast<std::size_t>(ear)]; }
inline constexpr const char* ear_words(Ear ear) { return EAR_WORDS[static_cast<std::size_t>(ear)]; }
inline constexpr const char* ear_suffix(Ear ear) { return EAR_SUFFIXES[static_cast<std::size_t>(ear)]; }

}  // namespace audimark
