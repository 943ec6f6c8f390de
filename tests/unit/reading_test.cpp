// The reading as a table of cases, with no window: today's levels, an
// earlier table and its age, and the lines that come out, word for word,
// with their tone, ears and frequencies.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "results/reading.h"

namespace audimark {
namespace {

// The frequencies a guided check measures, by index.
constexpr std::size_t K250 = 10, K500 = 13, K1000 = 16, K2000 = 19, K3150 = 21, K4000 = 23, K6300 = 25, K8000 = 27;
// Kept in ascending order: all_at() fills its levels in this order and ALL copies it, and the
// expected index lists are compared element by element.
constexpr std::size_t CHECKED[] = {K250, K500, K1000, K2000, K3150, K4000, K6300, K8000};
// In minutes, the unit of Case::age_minutes: 12 * DAY is 17280 minutes and reads as "12 days ago",
// while a single DAY reads as "24 hours ago".
constexpr std::int64_t DAY = 24 * 60;

// One measured level as the cases write it. The two flags default to false, so {K2000, 60} is a
// plain, sure answer, and {K4000, 60, false, true} is one that was answered but is doubtful.
struct Level {
  // A position in the table of test frequencies, not a value in Hz; results, earlier tables and
  // reading lines are all indexed by it.
  std::size_t index;
  // Counted downwards from full scale, so a larger number is a softer tone. An ear at 40 needs a
  // tone 20 dB louder than an ear at 60, and a fall from 40 to 25 since the earlier table is 15 dB
  // worse.
  std::int32_t db;
  // With this set, the level is a bound and not an answer. A 20 with no response against 50 in the
  // other ear is a difference of at least 30 dB and is reported; against 30 it shows only 10 dB,
  // short of the 15 needed. With no response in both ears the frequency is left out.
  bool no_response = false;
  // A doubtful level is still compared, but what rests on it is not stated as sure: 40 against a
  // doubtful 60 gives "may differ" in a neutral tone.
  bool doubtful = false;
};

// Every checked frequency at `db`, then the exceptions.
std::vector<Level> all_at(std::int32_t db, std::initializer_list<Level> except = {}) {
  std::vector<Level> levels;
  for (const std::size_t i : CHECKED) levels.push_back({i, db});
  // An exception replaces the whole entry, flags included, so {K8000, 20, true} changes both the
  // level and the response. One whose index is not in CHECKED matches nothing and is dropped; a
  // case that needs other frequencies has to list its levels itself.
  for (const Level& e : except)
    for (Level& l : levels)
      if (l.index == e.index) l = e;
  return levels;
}

// The same levels as all_at() with only the doubt added, so a case built on it differs from its
// sure counterpart in nothing but the flag.
std::vector<Level> all_doubtful_at(std::int32_t db) {
  std::vector<Level> levels = all_at(db);
  for (Level& l : levels) l.doubtful = true;
  return levels;
}

// Builds the results through record(), one call for each level. Leaving out the right ear records
// nothing for it, which keeps lines about the two ears out of the cases that compare with an
// earlier table.
Results today(const std::vector<Level>& left, const std::vector<Level>& right = {}) {
  Results r;
  for (const auto& [ear, levels] : {std::pair{Ear::Left, left}, std::pair{Ear::Right, right}})
    for (const Level& l : levels) r.record(ear, l.index, l.db, l.no_response, l.doubtful);
  return r;
}

// Fills the table's arrays directly, for the left ear only, so every line about a change names the
// left ear. A frequency not listed keeps the table's initial state, and the case with nothing in
// common relies on that counting as no level.
LevelsTable earlier_left(const std::vector<Level>& left) {
  LevelsTable t;
  t.version = "0.6.0";
  for (const Level& l : left) {
    const auto e = static_cast<std::size_t>(Ear::Left);
    t.level_db[e][l.index] = l.db;
    t.no_response[e][l.index] = l.no_response;
    t.doubtful[e][l.index] = l.doubtful;
  }
  return t;
}

// Follows the sentences saying that the ears agree or that nothing is sure yet. The leading space
// joins it to the sentence before, as the texts are compared character by character.
constexpr const char* NUMBERS =
    " These levels are dB below the sound card's full scale, not hearing levels (dB HL): they compare your ears with "
    "each other, and with a later check on the same headphones at the same system volume, not with a clinic's chart.";
// Follows only the lines that state a sure difference between the ears. A difference that rests on
// a doubtful level asks for another check instead.
constexpr const char* DOCTOR = " A difference of 15 dB or more at 2 or more frequencies is worth showing to a doctor.";
// Left before right: the vectors are compared with ==, so the order of the ears is part of what is
// expected.
const std::vector<Ear> LR = {Ear::Left, Ear::Right}, L = {Ear::Left};
const std::vector<std::size_t> ALL(std::begin(CHECKED), std::end(CHECKED));

// One row of the table: the input to read_results() and the exact lines it must give, in order.
struct Case {
  // Printed with each failed expectation, the only sign of which row broke.
  const char* name;
  Results now;
  // Empty means that there is no earlier table, and the reading is then about the two ears alone.
  std::optional<LevelsTable> then;
  // Empty beside a table means a table of unknown age, worded as "earlier". Without a table it is
  // not used.
  std::optional<std::int64_t> age_minutes;
  // Empty means that nothing may be said, which is checked as strictly as a text.
  std::vector<ReadingLine> want;
};

TEST(Reading, EachCaseSaysWhatItShouldAndNothingMore) {
  // The rows stand on both sides of each limit. Between ears, 15 dB at two frequencies counts, but
  // 30 dB at one does not. Against an earlier table, 10 dB at two neighbouring frequencies counts:
  // 40 to 31 is 9 dB and stays unsaid. The emergency takes 30 dB at three neighbours, no more than
  // 3 days apart. Neighbours are judged among the frequencies compared, so 2000 and 4000 Hz are
  // adjacent when 3150 Hz has no level.
  const std::vector<Case> cases = {
      {"one ear only: nothing yet", today(all_at(40)), {}, {}, {}},
      {"both ears at one frequency in common: nothing yet", today({{K1000, 40}}, {{K1000, 70}, {K2000, 70}}), {}, {}, {}},
      {"symmetric", today(all_at(40), all_at(40)), {}, {},
       {{ReadingTone::Neutral, std::string("Your ears agree within 15 dB at all 8 frequencies checked in both.") + NUMBERS,
         LR, ALL}}},
      {"asymmetric at two frequencies", today(all_at(40), all_at(40, {{K2000, 60}, {K4000, 60}})), {}, {},
       {{ReadingTone::Worse,
         std::string("Your ears differ by 15 dB or more at 2000 and 4000 Hz: the left ear needs the louder tone there.") +
             DOCTOR,
         LR, {K2000, K4000}}}},
      {"asymmetric both ways", today(all_at(40, {{K500, 55}}), all_at(40, {{K4000, 60}})), {}, {},
       {{ReadingTone::Worse,
         std::string("Your ears differ by 15 dB or more at 500 and 4000 Hz: the left ear needs the louder tone at 4000 "
                     "Hz, the right ear at 500 Hz.") +
             DOCTOR,
         LR, {K500, K4000}}}},
      {"asymmetric at one frequency only", today(all_at(40), all_at(40, {{K4000, 70}})), {}, {},
       {{ReadingTone::Neutral,
         std::string("Your ears agree within 15 dB at 7 of the 8 frequencies checked in both (not at 4000 Hz).") + NUMBERS,
         LR, ALL}}},
      {"no response in one ear, far from the other's level",
       today(all_at(50, {{K4000, 20, true}, {K8000, 20, true}}), all_at(50)), {}, {},
       {{ReadingTone::Worse,
         std::string("Your ears differ by 15 dB or more at 4000 and 8000 Hz: the left ear needs the louder tone there.") +
             DOCTOR,
         LR, {K4000, K8000}}}},
      {"no response in one ear, too near the other's level to tell",
       today(all_at(30, {{K4000, 20, true}, {K8000, 20, true}}), all_at(30)), {}, {},
       {{ReadingTone::Neutral, std::string("Your ears agree within 15 dB at all 8 frequencies checked in both.") + NUMBERS,
         LR, ALL}}},
      {"no response in both ears: left out", today(all_at(40, {{K8000, 20, true}}), all_at(40, {{K8000, 20, true}})), {},
       {},
       {{ReadingTone::Neutral, std::string("Your ears agree within 15 dB at all 7 frequencies checked in both.") + NUMBERS,
         LR, {K250, K500, K1000, K2000, K3150, K4000, K6300}}}},
      {"a difference resting on a doubtful level", today(all_at(40), all_at(40, {{K2000, 60}, {K4000, 60, false, true}})),
       {}, {},
       {{ReadingTone::Neutral,
         "Your ears may differ by 15 dB or more at 2000 and 4000 Hz, but the level at 4000 Hz is doubtful (marked ?): "
         "not a sure difference. Check those frequencies again.",
         LR, {K2000, K4000}}}},
      {"agreement resting on a doubtful level is not sure there",
       today(all_at(40, {{K1000, 40, false, true}}), all_at(45)), {}, {},
       {{ReadingTone::Neutral,
         std::string("Your ears agree within 15 dB at 7 of the 8 frequencies checked in both (the level at 1000 Hz is "
                     "doubtful (marked ?)).") +
             NUMBERS,
         LR, ALL}}},
      {"every level doubtful, as after random presses: nothing sure", today(all_doubtful_at(120), all_doubtful_at(110)),
       {}, {},
       {{ReadingTone::Neutral,
         std::string("Nothing sure can be said of your ears yet: the levels at 250, 500, 1000, 2000, 3150, 4000, 6300 "
                     "and 8000 Hz are doubtful (marked ?).") +
             NUMBERS,
         LR, ALL}}},
      {"worse than 12 days ago at two adjacent frequencies", today(all_at(40, {{K2000, 25}, {K3150, 30}})),
       earlier_left(all_at(40)), 12 * DAY,
       {{ReadingTone::Worse, "Left ear: worse than 12 days ago by 10 dB or more at 2000 and 3150 Hz.", L,
         {K2000, K3150}}}},
      {"better, undated", today(all_at(40, {{K250, 55}, {K500, 50}})), earlier_left(all_at(40)), {},
       {{ReadingTone::Better, "Left ear: better than earlier by 10 dB or more at 250 and 500 Hz.", L, {K250, K500}}}},
      {"worse at two frequencies that are not adjacent: their own lines say so, no verdict",
       today(all_at(40, {{K250, 25}, {K8000, 25}})), earlier_left(all_at(40)), 5 * DAY, {}},
      {"no level moved by 10 dB", today(all_at(40, {{K250, 31}, {K8000, 49}})), earlier_left(all_at(40)), 5 * DAY,
       {{ReadingTone::Neutral,
         "No level in any ear is worse or better than 5 days ago by 10 dB or more (8 frequencies compared, 250 Hz to "
         "8000 Hz).",
         L, ALL}}},
      {"adjacent among the frequencies compared, not the 33", today({{K2000, 25}, {K4000, 25}}),
       earlier_left({{K2000, 40}, {K4000, 40}, {K6300, 40}}), 5 * DAY,
       {{ReadingTone::Worse, "Left ear: worse than 5 days ago by 10 dB or more at 2000 and 4000 Hz.", L, {K2000, K4000}}}},
      {"a loss of 30 dB at three adjacent frequencies, 2 days after",
       today(all_at(50, {{K2000, 20}, {K3150, 15}, {K4000, 20, true}})), earlier_left(all_at(50)), 2 * DAY,
       {{ReadingTone::Urgent,
         "Left ear: 30 dB or more worse than 2 days ago at 2000, 3150 and 4000 Hz. A loss this large within 3 days is a "
         "sudden hearing loss, an emergency: see a doctor today.",
         L, {K2000, K3150, K4000}},
        {ReadingTone::Worse, "Left ear: worse than 2 days ago by 10 dB or more at 2000, 3150 and 4000 Hz.", L,
         {K2000, K3150, K4000}}}},
      {"exactly 3 days after: still the emergency",
       today(all_at(50, {{K2000, 20}, {K3150, 15}, {K4000, 20}})), earlier_left(all_at(50)), 3 * DAY,
       {{ReadingTone::Urgent,
         "Left ear: 30 dB or more worse than 3 days ago at 2000, 3150 and 4000 Hz. A loss this large within 3 days is a "
         "sudden hearing loss, an emergency: see a doctor today.",
         L, {K2000, K3150, K4000}},
        {ReadingTone::Worse, "Left ear: worse than 3 days ago by 10 dB or more at 2000, 3150 and 4000 Hz.", L,
         {K2000, K3150, K4000}}}},
      {"30 dB at two adjacent frequencies only: worse, not an emergency",
       today(all_at(50, {{K2000, 20}, {K3150, 15}})), earlier_left(all_at(50)), 2 * DAY,
       {{ReadingTone::Worse, "Left ear: worse than 2 days ago by 10 dB or more at 2000 and 3150 Hz.", L,
         {K2000, K3150}}}},
      {"a sudden loss resting on a doubtful level: said, and doubted",
       today(all_at(50, {{K2000, 20}, {K3150, 15, false, true}, {K4000, 20}})), earlier_left(all_at(50)), 2 * DAY,
       {{ReadingTone::Worse,
         "Left ear: possibly 30 dB or more worse than 2 days ago at 2000, 3150 and 4000 Hz, but the level at 3150 Hz is "
         "doubtful (marked ?). Check those frequencies again now; if the loss holds, see a doctor today.",
         L, {K2000, K3150, K4000}},
        {ReadingTone::Neutral,
         "Left ear: possibly worse than 2 days ago by 10 dB or more at 2000, 3150 and 4000 Hz, but the level at 3150 Hz "
         "is doubtful (marked ?): not a sure change. Check those again.",
         L, {K2000, K3150, K4000}}}},
      {"the same loss 12 days after: worse, not an emergency",
       today(all_at(50, {{K2000, 20}, {K3150, 15}, {K4000, 20}})), earlier_left(all_at(50)), 12 * DAY,
       {{ReadingTone::Worse, "Left ear: worse than 12 days ago by 10 dB or more at 2000, 3150 and 4000 Hz.", L,
         {K2000, K3150, K4000}}}},
      {"the same loss against an undated table",
       today(all_at(50, {{K2000, 20}, {K3150, 15}, {K4000, 20}})), earlier_left(all_at(50)), {},
       {{ReadingTone::Urgent,
         "Left ear: 30 dB or more worse than earlier at 2000, 3150 and 4000 Hz. The earlier table's age is not known: if "
         "it was copied within the last 3 days, this is a sudden hearing loss, an emergency: see a doctor today.",
         L, {K2000, K3150, K4000}},
        {ReadingTone::Worse, "Left ear: worse than earlier by 10 dB or more at 2000, 3150 and 4000 Hz.", L,
         {K2000, K3150, K4000}}}},
      {"a loss resting on a doubtful earlier level",
       today(all_at(50, {{K2000, 20}, {K3150, 15}})), earlier_left(all_at(50, {{K3150, 50, false, true}})), 1 * DAY,
       {{ReadingTone::Neutral,
         "Left ear: possibly worse than 24 hours ago by 10 dB or more at 2000 and 3150 Hz, but the level at 3150 Hz is "
         "doubtful (marked ?): not a sure change. Check those again.",
         L, {K2000, K3150}}}},
      {"nothing in common with the earlier table", today({{K1000, 40}}), earlier_left({{K2000, 40}}), DAY,
       {{ReadingTone::Neutral,
         "Nothing to compare with the earlier check yet: no frequency has a level in the same ear in both.", {}, {}}}},
  };
  for (const Case& c : cases) {
    std::optional<EarlierCheck> earlier;
    // The age travels inside the earlier check, so a row without a table passes an empty optional
    // whatever its age says.
    if (c.then) earlier.emplace(EarlierCheck{*c.then, c.age_minutes});
    const std::vector<ReadingLine> got = read_results(c.now, earlier);
    // An expectation and not an assertion, so the lines that do exist are still compared and the
    // remaining rows still run. For a row that wants no lines, this is the whole check.
    EXPECT_EQ(got.size(), c.want.size()) << c.name;
    // Stops at the shorter list, as a missing or surplus line would otherwise be read past the
    // end.
    for (std::size_t k = 0; k < std::min(got.size(), c.want.size()); ++k) {
      EXPECT_EQ(got[k].text, c.want[k].text) << c.name;
      // Cast so that a failure prints the tones as plain numbers.
      EXPECT_EQ(static_cast<int>(got[k].tone), static_cast<int>(c.want[k].tone)) << c.name;
      EXPECT_EQ(got[k].ears, c.want[k].ears) << c.name;
      // Checked apart from the text, since the words could name the right frequencies while the
      // indices point to others.
      EXPECT_EQ(got[k].indices, c.want[k].indices) << c.name;
    }
  }
}

// One, two and three entries cover the three shapes: alone, joined by "and", and with commas
// before the last pair. The unit comes once, at the end, and no comma stands before "and".
TEST(Reading, FrequenciesAreNamedAsAListInWords) {
  EXPECT_EQ(frequencies_words({K2000}), "2000 Hz");
  EXPECT_EQ(frequencies_words({K2000, K4000}), "2000 and 4000 Hz");
  EXPECT_EQ(frequencies_words({K500, K2000, K4000}), "500, 2000 and 4000 Hz");
}

// The words the reading uses: no "normal" anywhere, as these are not
// hearing levels.
TEST(Reading, NoLineCallsAResultNormal) {
  // One result where the ears agree and one where they differ, to cover both wordings. Both are
  // also rows of the table above, which expects exactly one line from each, so the inner loop has
  // a text to search.
  for (const Results& r : {today(all_at(40), all_at(40)), today(all_at(40), all_at(40, {{K2000, 60}, {K4000, 60}}))})
    for (const ReadingLine& line : read_results(r, std::nullopt))
      EXPECT_EQ(line.text.find("normal"), std::string::npos) << line.text;
}

}  // namespace
}  // namespace audimark
