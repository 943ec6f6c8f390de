/*
 * Turns results into a table and the table into tab-separated text. A snapshot is taken first,
 * holding levels only where there is a result, and the writer works from that snapshot alone. A
 * threshold can be looked up in a table just as in live results, so the two can be compared.
 */
#include "results/levels_table.h"

#include <cstdio>

namespace audimark {

const std::string& levels_header() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  static const std::string header = [] {
    std::string text = "Frequency (Hz)";
    for (const char* name : EAR_NAMES) text += std::string("\t") + name + " (" + std::string(LEVELS_UNIT) + ")";
    return text;
  }();
  return header;
}

std::optional<Threshold> threshold(const LevelsTable& table, Ear ear, std::size_t index) {
  const auto e = static_cast<std::size_t>(ear);
  // An "NR" cell without a level gives nothing too: with no level tried, there is no bound to
  // compare.
  if (!table.level_db[e][index]) return std::nullopt;
  return Threshold{*table.level_db[e][index], table.no_response[e][index], table.doubtful[e][index]};
}

LevelsTable table_of(const Results& results, std::string version, std::uint32_t rate_hz, std::uint32_t channels,
                     const LocalTime& written) {
  LevelsTable table;
  table.version = std::move(version);
  table.rate_hz = rate_hz;
  table.channels = channels;
  // A clock the reader would refuse (one reset to 1970, say) writes no date,
  // so that its own table still pastes.
  if (read_local_time(local_time_text(written))) table.written = written;
  for (std::size_t e = 0; e < EAR_COUNT; ++e)
    for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) {
      // Without this, sliders still at their starting level would be written as results.
      if (!results.set[e][i]) continue;
      table.level_db[e][i] = results.level_db[e][i];
      table.no_response[e][i] = results.no_response[e][i];
      table.doubtful[e][i] = results.doubtful[e][i];
    }
  return table;
}

std::string write_table(const LevelsTable& table) {
  char line[128];
  // The buffer takes 127 characters and snprintf cuts off the rest, so the version has to be short
  // for rate and channels to fit.
  std::snprintf(line, sizeof line, "Audimark %s\t%u Hz\t%u channel%s", table.version.c_str(),
                static_cast<unsigned>(table.rate_hz), static_cast<unsigned>(table.channels),
                table.channels == 1 ? "" : "s");
  std::string text = line;
  if (table.written) text += "\t" + local_time_text(*table.written);
  text += "\n" + levels_header() + "\n";
  for (std::size_t i = 0; i < FREQUENCY_COUNT; ++i) {
    text += std::to_string(TEST_FREQUENCIES_HZ[i]);
    for (std::size_t e = 0; e < EAR_COUNT; ++e) {
      text += '\t';
      const std::optional<std::int32_t>& level = table.level_db[e][i];
      // Only a cell with neither level nor "NR" is empty, and it gets no doubt mark.
      if (!level && !table.no_response[e][i]) {
        text += TABLE_NO_RESULT;
        continue;
      }
      // Level 20 with both marks becomes "NR -20?"; without a level it is "NR?", with no stray
      // space.
      if (table.no_response[e][i]) text += std::string(TABLE_NO_RESPONSE) + (level ? " " : "");
      if (level) text += level_text(*level);
      if (table.doubtful[e][i]) text += TABLE_DOUBT_MARK;
    }
    text += '\n';
  }
  return text;
}

}  // namespace audimark
