// The clipboard's reader on arbitrary bytes: it must return, within its
// bounds, either a table that holds up or a one-line message; what the
// writer writes of a table read, the reader reads back to the same table;
// and the comparison and the reading run on it. Any sanitizer report or
// failed check ends the run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "results/comparison.h"
#include "results/levels_table.h"
#include "results/reading.h"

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
  const TableRead read = read_table(text);
  check(read.table.has_value() == read.error.empty(), "a table or a message, never both or neither");
  check(read.error.find('\n') == std::string::npos && read.error.size() < 200, "the message is one short line");
  if (!read.table) return 0;
  const LevelsTable& table = *read.table;

  // The round trip: the writer's text of the table reads back to the same
  // table, and writes the same text again.
  const std::string written = write_table(table);
  const TableRead again = read_table(written);
  check(again.table.has_value(), "the writer's text reads back");
  check(*again.table == table, "the round trip gives the same table");
  check(write_table(*again.table) == written, "the same table writes the same text");

  // The same levels as today's results, some of them moved, against the table.
  Results today;
  for (std::size_t e = 0; e < EAR_COUNT; ++e)
    for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) {
      const std::optional<std::int32_t>& db = table.level_db[e][i];
      check(!db || (*db >= 0 && *db <= MAX_LEVEL_DB), "levels within 0-120");
      check(!table.doubtful[e][i] || db || table.no_response[e][i], "a doubt marks a level or NR");
      if (!db) continue;
      const std::int32_t moved = static_cast<std::int32_t>((*db + static_cast<std::int32_t>(e * 37 + i * 11)) % 121);
      today.record(static_cast<Ear>(e), i, i % 2 == 0 ? *db : moved, table.no_response[e][i], table.doubtful[e][i]);
    }
  for (const Shift& s : shifts(table, today))
    check(!shift_line(s).empty() && (s.worse_db >= SIGNIFICANT_SHIFT_DB || s.worse_db <= -SIGNIFICANT_SHIFT_DB),
          "shifts of 10 dB or more");
  for (const std::optional<std::int64_t> age : {std::optional<std::int64_t>(), std::optional<std::int64_t>(60)})
    for (const ReadingLine& line : read_results(today, EarlierCheck{table, age}))
      check(!line.text.empty() && line.text.find("normal") == std::string::npos, "a reading line in words");
  return 0;
}
