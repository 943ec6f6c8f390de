// What a check found: each ear's 33 levels and their marks. The level
// sliders and the guided check write here; the chart, the copied table and
// the reading read it. Plain data, main thread only; no ImGui, no SDL.
//
// Units: a level is whole decibels below the sound card's full scale, 0 to
// MAX_LEVEL_DB; more is quieter. The screen and the table write it with a
// minus sign ("-50"), as level_text does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "tone/audio_state.h"

namespace audimark {

// Every slider starts here.
inline constexpr std::int32_t INITIAL_LEVEL_DB = 40;

// One value per ear (Both, Left, Right) and test frequency.
template <class T>
using PerEar = std::array<std::array<T, FREQUENCY_COUNT>, EAR_COUNT>;
using EarLevels = PerEar<std::int32_t>;
using EarTable = PerEar<bool>;

struct Results {
  // Where each slider stands; a result only where `set`.
  EarLevels level_db;
  // Which levels are results: set by hand with its tone sounding, or found
  // by a guided check. Nothing is stored between runs.
  EarTable set{};
  // Results that are no response at that level, the loudest tried; the
  // table writes them "NR".
  EarTable no_response{};
  // Results that a guided check found but doubts; the chart draws them
  // faded and the table marks them "?".
  EarTable doubtful{};

  Results() {
    for (auto& levels : level_db) levels.fill(INITIAL_LEVEL_DB);
  }
  bool operator==(const Results&) const = default;

  // The listener moved a slider to `level_db`: a sure result when its tone
  // sounded, and no result at all when nothing could sound.
  void set_by_hand(Ear ear, std::size_t index, std::int32_t level_db, bool sounded);
  // A guided check's result.
  void record(Ear ear, std::size_t index, std::int32_t level_db, bool no_response, bool doubtful);
  // Undoing a stray result: the level, or every level of the ear, is no
  // result any more. The sliders stay where they stand.
  void clear(Ear ear, std::size_t index);
  void clear(Ear ear);
  // How many results the ear has.
  std::size_t count(Ear ear) const;
  bool has(Ear ear, std::size_t index) const { return set[static_cast<std::size_t>(ear)][index]; }
};

// What one result says of the hearing threshold: heard at `level_db`, or,
// with no response, that the threshold lies somewhere louder than it.
struct Threshold {
  std::int32_t level_db = 0;
  bool no_response = false;
  bool doubtful = false;
  bool operator==(const Threshold&) const = default;
};
std::optional<Threshold> threshold(const Results& results, Ear ear, std::size_t index);

// How much quieter a tone `a` still hears is than one `b` still hears, as
// far as the marks tell: exact when both were heard, a least amount when
// `b` is no response (its threshold lies louder still), and nothing when `a`
// is no response (its threshold could lie anywhere louder).
std::optional<std::int32_t> quieter_by_at_least(const Threshold& a, const Threshold& b);

// A level as the screen and the table write it: "-50" (and "-0" for full
// scale, as the sliders' labels show it).
std::string level_text(std::int32_t level_db);

}  // namespace audimark
