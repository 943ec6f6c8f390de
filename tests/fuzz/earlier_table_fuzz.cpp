// The clipboard parser on arbitrary bytes: it must return, within its
// bounds, either levels that hold up or a one-line message. Any sanitizer
// report or failed check ends the run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "gui/earlier_table.h"

namespace {

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace audimark;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const EarlierParse parsed = parse_earlier(text);
  check(parsed.levels.has_value() == parsed.error.empty(), "levels or a message, never both or neither");
  check(parsed.error.find('\n') == std::string::npos && parsed.error.size() < 200, "the message is one short line");
  if (!parsed.levels) return 0;
  const EarlierLevels& levels = *parsed.levels;
  EarLevels today{};
  EarTable set{}, no_response{};
  for (std::size_t e = 0; e < EAR_COUNT; ++e)
    for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) {
      const std::optional<std::int32_t>& db = levels.level_db[e][i];
      check(!db || (*db >= 0 && *db <= MAX_LEVEL_DB), "levels within 0-120");
      check(!(db && levels.no_response[e][i]), "a cell is a level or NR");
      today[e][i] = static_cast<std::int32_t>((e * 37 + i * 11) % 121);
      set[e][i] = (i + e) % 3 != 0;
    }
  for (const LevelDifference& d : level_differences(levels, today, set, no_response))
    check(!difference_line(d).empty() && (d.louder_db >= SIGNIFICANT_SHIFT_DB || d.louder_db <= -SIGNIFICANT_SHIFT_DB),
          "differences of 10 dB or more");
  return 0;
}
