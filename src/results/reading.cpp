/*
 * Turns pairs of hearing levels into sentences for the user. read_results drives it: for each ear
 * change_lines sets the earlier table against today and fills an urgent list and a changes list,
 * ears_line sets left against right, and the results are joined with the urgent lines first. Both
 * ask in_runs the same question twice, once without doubtful pairs and once with them; a finding
 * that only the second answer supports is worded as a possibility. No state is kept between calls.
 */
#include "results/reading.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "results/comparison.h"

namespace audimark {

namespace {

using Holds = std::function<bool(const ThresholdPair&)>;

// Closes the lines that report agreement or can say nothing sure; the lines that report a
// difference go without it.
constexpr const char* WHAT_THE_NUMBERS_ARE =
    "These levels are dB below the sound card's full scale, not hearing levels (dB HL): they compare your ears "
    "with each other, and with a later check on the same headphones at the same system volume, not with a "
    "clinic's chart.";

// The cast to unsigned char matters: std::toupper is undefined for a negative char, which a byte
// of non-ASCII text can be.
std::string capitalised(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

// An empty value is never at least anything, so a pair that cannot tell in some direction counts
// as not holding there.
bool at_least(const std::optional<std::int32_t>& value, std::int32_t least) { return value && *value >= least; }

// The frequencies of the pairs that hold, in runs of at least `least`
// adjacent pairs; with `sure`, a doubtful pair holds nothing and breaks a run.
std::vector<std::size_t> in_runs(const std::vector<ThresholdPair>& pairs, const Holds& holds, std::size_t least,
                                 bool sure) {
  // `run` is the stretch still open, `found` the stretches already accepted. With `least` 3 and
  // pairs that go yes, yes, no, yes, yes, yes, the first two are dropped at the "no" and only the
  // last three are returned.
  std::vector<std::size_t> found, run;
  auto close = [&] {
    if (run.size() >= least) found.insert(found.end(), run.begin(), run.end());
    run.clear();
  };
  for (const ThresholdPair& p : pairs) {
    // Adjacent means next to each other in `pairs`, not consecutive in p.index, so a frequency
    // that gave no pair does not break a run.
    if (holds(p) && !(sure && p.doubtful())) run.push_back(p.index);
    else close();
  }
  // The last run has no failing pair after it to end it; without this call a run that reaches the
  // end would be lost.
  close();
  return found;
}

// The frequencies among `indices` whose pair is doubtful.
std::vector<std::size_t> doubtful_among(const std::vector<ThresholdPair>& pairs, const std::vector<std::size_t>& indices) {
  std::vector<std::size_t> found;
  for (const ThresholdPair& p : pairs)
    if (p.doubtful() && std::find(indices.begin(), indices.end(), p.index) != indices.end()) found.push_back(p.index);
  return found;
}

// Needs at least one frequency. The callers ensure it: they come here only when leaving out the
// doubtful pairs changed the answer, or when every agreeing pair is doubtful.
std::string doubt_words(const std::vector<std::size_t>& doubtful) {
  return doubtful.size() == 1 ? "the level at " + frequencies_words(doubtful) + " is doubtful (marked ?)"
                              : "the levels at " + frequencies_words(doubtful) + " are doubtful (marked ?)";
}

// Which ear needs the louder tone where, of the frequencies that differ.
std::string louder_ear_words(const std::vector<ThresholdPair>& pairs, const std::vector<std::size_t>& differing) {
  // Expects pairs from left_and_right, where the second side is the right ear. A differing pair
  // that is not worse on the right by EARS_DIFFER_DB can only have got into `differing` by being
  // better there, so it goes to the left.
  std::vector<std::size_t> left, right;
  for (const ThresholdPair& p : pairs) {
    if (std::find(differing.begin(), differing.end(), p.index) == differing.end()) continue;
    (at_least(p.second_worse_by(), EARS_DIFFER_DB) ? right : left).push_back(p.index);
  }
  const std::string left_ear = ear_words(Ear::Left), right_ear = ear_words(Ear::Right);
  // With one ear worse throughout, "there" points back to the frequencies the caller has just
  // listed; they are repeated only when the ears split them.
  if (right.empty()) return "the " + left_ear + " needs the louder tone there";
  if (left.empty()) return "the " + right_ear + " needs the louder tone there";
  return "the " + left_ear + " needs the louder tone at " + frequencies_words(left) + ", the " + right_ear + " at " +
         frequencies_words(right);
}

std::vector<std::size_t> indices_of(const std::vector<ThresholdPair>& pairs) {
  std::vector<std::size_t> indices;
  for (const ThresholdPair& p : pairs) indices.push_back(p.index);
  return indices;
}

// Tries the strongest statement first and returns at the first that fits: a sure difference, a
// possible one, nothing sure, then agreement.
std::optional<ReadingLine> ears_line(const Results& today) {
  const std::vector<ThresholdPair> pairs = left_and_right(today);
  // Besides keeping quiet on too little data, this ensures that `agree` further down has at least
  // one entry.
  if (pairs.size() < EARS_DIFFER_FREQUENCIES) return std::nullopt;
  const std::vector<Ear> ears = {Ear::Left, Ear::Right};
  const Holds differ = [](const ThresholdPair& p) {
    return at_least(p.second_worse_by(), EARS_DIFFER_DB) || at_least(p.second_better_by(), EARS_DIFFER_DB);
  };
  // Any frequencies, not only adjacent ones: runs of one.
  const std::vector<std::size_t> sure = in_runs(pairs, differ, 1, true), any = in_runs(pairs, differ, 1, false);
  const std::string amount = std::to_string(EARS_DIFFER_DB) + " dB or more";
  if (sure.size() >= EARS_DIFFER_FREQUENCIES)
    return ReadingLine{ReadingTone::Worse,
                       "Your ears differ by " + amount + " at " + frequencies_words(sure) + ": " +
                           louder_ear_words(pairs, sure) + ". A difference of " + amount + " at " +
                           std::to_string(EARS_DIFFER_FREQUENCIES) +
                           " or more frequencies is worth showing to a doctor.",
                       ears, sure};
  // Fewer than two sure differences but two or more in all means at least one of them is doubtful,
  // so there is a level to name.
  if (any.size() >= EARS_DIFFER_FREQUENCIES)
    return ReadingLine{ReadingTone::Neutral,
                       "Your ears may differ by " + amount + " at " + frequencies_words(any) + ", but " +
                           doubt_words(doubtful_among(pairs, any)) +
                           ": not a sure difference. Check those frequencies again.",
                       ears, any};
  // From here on at most one pair differs, doubtful or not.
  const std::vector<std::size_t> all = indices_of(pairs);
  // A doubtful level agrees with nothing for sure.
  std::vector<std::size_t> agree;
  for (const std::size_t i : all)
    if (std::find(any.begin(), any.end(), i) == any.end()) agree.push_back(i);
  const std::vector<std::size_t> unsure = doubtful_among(pairs, agree);
  // With five pairs, one of them differing and one of the other four doubtful, agree holds 4,
  // unsure 1, and the text says "3 of the 5".
  const std::size_t agree_surely = agree.size() - unsure.size();
  // `agree` is not empty here, so zero means that each of its pairs is doubtful.
  if (agree_surely == 0)
    return ReadingLine{ReadingTone::Neutral,
                       "Nothing sure can be said of your ears yet: " + doubt_words(unsure) + ". " + WHAT_THE_NUMBERS_ARE,
                       ears, all};
  std::string text = "Your ears agree within " + std::to_string(EARS_DIFFER_DB) + " dB at ";
  // Equal only when no pair differs and none is doubtful; otherwise the bracket below has at least
  // one reason to give.
  if (agree_surely == all.size()) {
    text += "all " + std::to_string(all.size()) + " frequencies checked in both. ";
  } else {
    std::string besides = any.empty() ? "" : "not at " + frequencies_words(any);
    // Both reasons together read "not at 500 Hz; the level at 2000 Hz is doubtful (marked ?)". A
    // doubtful pair that differs is named only in the first part, since `unsure` is drawn from
    // `agree`.
    if (!unsure.empty()) besides += (besides.empty() ? "" : "; ") + doubt_words(unsure);
    text += std::to_string(agree_surely) + " of the " + std::to_string(all.size()) + " frequencies checked in both (" + besides +
            "). ";
  }
  return ReadingLine{ReadingTone::Neutral, text + WHAT_THE_NUMBERS_ARE, ears, all};
}

// "than earlier", or "than 2 days ago" where the age is known and an hour
// or more.
std::string than_words(const EarlierCheck& earlier) {
  // A negative age is also below 60 and so gets the plain words.
  if (!earlier.age_minutes || *earlier.age_minutes < 60) return "than earlier";
  return "than " + age_words(*earlier.age_minutes);
}

// One ear's changes since the earlier table: the emergency, then worse,
// then better.
void change_lines(const EarlierCheck& earlier, const Results& today, Ear ear, std::vector<ReadingLine>& urgent,
                  std::vector<ReadingLine>& changes) {
  // The earlier table is the first side and today the second, so second_worse_by means worse now
  // than then.
  const std::vector<ThresholdPair> pairs = then_and_now(earlier.table, today, ear);
  const std::string who = capitalised(ear_words(ear)) + ": ";
  const std::vector<Ear> ears = {ear};
  // Runs of pairs that moved by `least` or more in one direction. The urgent lines and the worse
  // and better lines all come from this, with different limits.
  const auto shifted = [&](std::int32_t least, bool worse, std::size_t run, bool sure) {
    return in_runs(pairs, [&](const ThresholdPair& p) {
      return at_least(worse ? p.second_worse_by() : p.second_better_by(), least);
    }, run, sure);
  };

  const std::vector<std::size_t> sudden = shifted(SUDDEN_LOSS_DB, true, SUDDEN_LOSS_FREQUENCIES, true);
  const std::vector<std::size_t> maybe_sudden = shifted(SUDDEN_LOSS_DB, true, SUDDEN_LOSS_FREQUENCIES, false);
  // A negative age, from a table dated after now, is treated like a missing one, so a large loss
  // is still reported with the condition spelled out.
  const bool age_known = earlier.age_minutes && *earlier.age_minutes >= 0;
  // The limit itself counts as recent: 4320 minutes does, 4321 does not.
  const bool recent = age_known && *earlier.age_minutes <= SUDDEN_LOSS_MINUTES;
  const std::string loss = std::to_string(SUDDEN_LOSS_DB) + " dB or more worse " + than_words(earlier) + " at ";
  constexpr const char* EMERGENCY = "a sudden hearing loss, an emergency: see a doctor today.";
  // At most one of these three branches adds a line. A loss against a table known to be older than
  // the limit adds none, however large it is.
  if (!sudden.empty() && recent) {
    urgent.push_back({ReadingTone::Urgent,
                      who + loss + frequencies_words(sudden) + ". A loss this large within 3 days is " + EMERGENCY,
                      ears, sudden});
  } else if (!sudden.empty() && !age_known) {
    urgent.push_back({ReadingTone::Urgent,
                      who + loss + frequencies_words(sudden) +
                          ". The earlier table's age is not known: if it was copied within the last 3 days, this is " +
                          EMERGENCY,
                      ears, sudden});
  } else if (sudden.empty() && !maybe_sudden.empty() && (recent || !age_known)) {
    // Goes into the urgent list, and so to the top of the reading, although its tone is only
    // Worse. Some pair in the run must be doubtful, as the sure search found nothing.
    urgent.push_back({ReadingTone::Worse,
                      who + "possibly " + loss + frequencies_words(maybe_sudden) + ", but " +
                          doubt_words(doubtful_among(pairs, maybe_sudden)) +
                          ". Check those frequencies again now; if the loss holds, see a doctor today.",
                      ears, maybe_sudden});
  }

  const std::string by = " " + than_words(earlier) + " by " + std::to_string(SIGNIFICANT_SHIFT_DB) + " dB or more at ";
  // An ear can get both a worse and a better line, for different frequencies. An urgent line above
  // does not hold these back.
  for (const bool worse : {true, false}) {
    const std::string word = worse ? "worse" : "better";
    const std::vector<std::size_t> sure = shifted(SIGNIFICANT_SHIFT_DB, worse, SHIFT_FREQUENCIES, true);
    const std::vector<std::size_t> any = shifted(SIGNIFICANT_SHIFT_DB, worse, SHIFT_FREQUENCIES, false);
    // Once there is a sure run, only its frequencies are named; runs that lean on a doubtful level
    // are mentioned only when no sure one exists.
    if (!sure.empty())
      changes.push_back({worse ? ReadingTone::Worse : ReadingTone::Better,
                         who + word + by + frequencies_words(sure) + ".", ears, sure});
    else if (!any.empty())
      changes.push_back({ReadingTone::Neutral,
                         who + "possibly " + word + by + frequencies_words(any) + ", but " +
                             doubt_words(doubtful_among(pairs, any)) + ": not a sure change. Check those again.",
                         ears, any});
  }
}

}  // namespace

// An empty list gives just " Hz", so callers pass at least one index. An index outside
// TEST_FREQUENCIES_HZ throws std::out_of_range through at().
std::string frequencies_words(const std::vector<std::size_t>& indices) {
  std::string text;
  for (std::size_t k = 0; k < indices.size(); ++k) {
    if (k > 0) text += k + 1 == indices.size() ? " and " : ", ";
    text += std::to_string(TEST_FREQUENCIES_HZ.at(indices[k]));
  }
  return text + " Hz";
}

std::vector<ReadingLine> read_results(const Results& today, const std::optional<EarlierCheck>& earlier) {
  std::vector<ReadingLine> urgent, changes;
  // The frequencies compared in at least one ear, each once, and the ears that had any; both serve
  // only the closing line.
  std::vector<std::size_t> compared;
  std::vector<Ear> compared_ears;
  if (earlier)
    for (const Ear ear : {Ear::Left, Ear::Right, Ear::Both}) {
      change_lines(*earlier, today, ear, urgent, changes);
      const std::vector<std::size_t> indices = indices_of(then_and_now(earlier->table, today, ear));
      if (!indices.empty()) compared_ears.push_back(ear);
      for (const std::size_t i : indices)
        if (std::find(compared.begin(), compared.end(), i) == compared.end()) compared.push_back(i);
    }
  // The ears are visited in turn, so Left with 2 and 5 and then Right with 3 leaves 2, 5, 3. The
  // closing line takes front and back as the ends of the range and needs them in order.
  std::sort(compared.begin(), compared.end());

  std::vector<ReadingLine> lines = std::move(urgent);
  // No line comes back when too few frequencies have a result in both ears.
  if (std::optional<ReadingLine> ears = ears_line(today)) lines.push_back(std::move(*ears));
  lines.insert(lines.end(), changes.begin(), changes.end());
  // Where no level moved at all, that too; a level that moved alone is
  // named by its own line (see shifts) and needs no verdict.
  if (earlier && changes.empty() && shifts(earlier->table, today).empty()) {
    // Keeps "nothing moved" apart from "nothing could be compared", which would otherwise read as
    // good news.
    if (compared.empty())
      lines.push_back({ReadingTone::Neutral,
                       "Nothing to compare with the earlier check yet: no frequency has a level in the same ear in both.",
                       {}, {}});
    else
      lines.push_back({ReadingTone::Neutral,
                       "No level in any ear is worse or better " + than_words(*earlier) + " by " +
                           std::to_string(SIGNIFICANT_SHIFT_DB) + " dB or more (" +
                           (compared.size() == 1 ? "compared at " + frequencies_words(compared) + " only"
                                                 : std::to_string(compared.size()) + " frequencies compared, " +
                                                       frequencies_words({compared.front()}) + " to " +
                                                       frequencies_words({compared.back()})) +
                           ").",
                       compared_ears, compared});
  }
  return lines;
}

}  // namespace audimark
