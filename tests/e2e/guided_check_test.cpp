// The guided check in the real window: a listener process that hears the
// sink's monitor and answers with real key presses finds its own
// thresholds, while nothing on screen tells when a tone plays; the check's
// tones reach the sink exact to the sample; it waits while another window
// has the keyboard; and with Both on a stereo output it checks the right
// ear, then the left, each tone in one channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "burst.h"
#include "gui/tone_app.h"
#include "harness.h"
#include "stall_watch.h"
#include "twenty_bursts.h"
#include "window_parts.h"
// After everything else: Xlib defines macros such as None and Bool.
#include <X11/Xlib.h>

namespace e2e {
namespace {

using audimark::Ear;
using Clock = std::chrono::steady_clock;

constexpr std::size_t K1000 = 16;
constexpr std::size_t BLOCK = 512;  // frames the listener looks at in one go (11.6 ms)
// Silence this long ends a tone: longer than the pulsed tone's 225 ms gaps,
// shorter than the 3 s from one tone's end to the next tone.
constexpr double TONE_ENDS_AFTER_S = 0.5;

// The nearest of the check's frequencies to a count of sign changes.
int frequency_of(int sign_changes, double seconds) {
  const double hz = sign_changes / 2.0 / seconds;
  int best = 125;
  for (const int f : {125, 250, 500, 1000, 2000, 4000, 8000})
    if (std::fabs(std::log2(hz / f)) < std::fabs(std::log2(hz / best))) best = f;
  return best;
}

// One channel's tone as the listener hears it.
struct Tone {
  std::size_t onset = 0;  // frame
  std::size_t last_sound = 0;
  float peak = 0.0f;
  int sign_changes = 0;
  std::size_t frames = 0;  // that sounded
  bool heard = false;
};

// A listener with its own threshold per frequency and ear (dB below full
// scale: it hears a tone that loud or louder), listening to a stereo sink.
struct SimulatedListener {
  std::map<int, int> left, right;
  std::mt19937 random{7};

  bool hears(Ear channel, int hz, float peak) const {
    const auto& table = channel == Ear::Left ? left : right;
    const auto found = table.find(hz);
    if (found == table.end()) return false;
    // Halfway to the next 5 dB step quieter: a tone at the threshold is heard, one 5 dB quieter is not.
    return peak >= std::pow(10.0, -(found->second + 2.5) / 20.0);
  }
  std::chrono::milliseconds reaction() { return std::chrono::milliseconds(std::uniform_int_distribution<int>(300, 600)(random)); }
};

// What one ear's check showed the listener.
struct EarRun {
  int tones = 0;
  int screen_pairs = 0;         // a gap and the tone after it, both captured
  int screens_differing = 0;
  std::vector<std::string> titles;
  bool wrong_side_shown = false;
  bool wrong_side_shown_before = false;
  double stopped_tone_s = -1.0;  // how long the tone sounded that Escape stopped
  double seconds = 0.0;
};

bool same_image(const Image& a, const Image& b) { return a.width == b.width && a.height == b.height && a.rgb == b.rgb; }

// The wrong-side note, in the notice colour, anywhere below the heading.
bool shows_notice_below_heading(const Image& image) { return !find_colour(image, 255, 89, 64, 3, {60, image.height}).empty(); }

// Listens to one ear's check from its start: answers the headphone check
// (the first answer on the wrong side when `wrong_first`), then presses
// Space 300 to 600 ms after each tone it hears, and Escape when a tone at
// `stop_at_hz` starts (4000 Hz: once 1000 and 2000 Hz are found); with
// none, until the check ends.
// `read` counts the floats of the recording heard so far.
EarRun listen(App& app, Recorder& recorder, SimulatedListener& listener, bool wrong_first, std::size_t& read,
              std::optional<int> stop_at_hz = 4000) {
  EarRun out;
  const auto started = Clock::now();
  std::vector<float> pending;
  std::array<std::optional<Tone>, 2> tone;
  std::size_t frame = read / 2;
  std::array<std::size_t, 2> silent_since{frame, frame};
  bool headphones = true;
  int right_in_a_row = 0, answers = 0;
  constexpr Clock::time_point NO_PRESS = Clock::time_point::max();
  Clock::time_point press_at = NO_PRESS;
  std::optional<Image> gap_image;
  bool gap_taken = false, stopped = false, ended = false;
  std::optional<std::size_t> stop_onset;

  while (Clock::now() - started < (stop_at_hz ? 300s : 900s)) {
    std::this_thread::sleep_for(10ms);
    if (Clock::now() >= press_at) {
      app.xdotool({"key", "space"});
      press_at = NO_PRESS;
    }
    std::vector<float> fresh = recorder.read_from(read);
    read += fresh.size() - fresh.size() % 2;
    pending.insert(pending.end(), fresh.begin(), fresh.end() - static_cast<long>(fresh.size() % 2));
    while (pending.size() >= 2 * BLOCK) {
      for (std::size_t c = 0; c < 2; ++c) {
        float peak = 0.0f;
        int changes = 0, nonzero = 0;
        for (std::size_t k = 0; k < BLOCK; ++k) {
          const float v = pending[2 * k + c];
          peak = std::max(peak, std::fabs(v));
          nonzero += v != 0.0f;
          if (k > 0 && (pending[2 * (k - 1) + c] < 0.0f) != (v < 0.0f) && v != 0.0f) ++changes;
        }
        const Ear channel = c == 0 ? Ear::Left : Ear::Right;
        if (nonzero == 0) {
          if (tone[c] && frame - tone[c]->last_sound > TONE_ENDS_AFTER_S * recorder.rate_hz()) {
            if (stop_onset == tone[c]->onset)
              out.stopped_tone_s = static_cast<double>(tone[c]->last_sound - tone[c]->onset) / recorder.rate_hz();
            tone[c].reset();
            silent_since[c] = frame;
          }
          continue;
        }
        const bool onset = !tone[c];
        if (onset) tone[c] = Tone{frame, frame};
        Tone& t = *tone[c];
        t.last_sound = frame + BLOCK;
        t.peak = std::max(t.peak, peak);
        if (nonzero == static_cast<int>(BLOCK)) t.sign_changes += changes, t.frames += BLOCK;
        if (!onset) continue;

        if (headphones) {
          t.heard = true;  // answered with a side, never with Space
          // Left or Right, as heard, except a first wrong answer.
          const bool wrong = wrong_first && answers == 0;
          const Ear answer = wrong ? (channel == Ear::Left ? Ear::Right : Ear::Left) : channel;
          if (wrong) out.wrong_side_shown_before = shows_notice_below_heading(app.capture());
          std::this_thread::sleep_for(listener.reaction());
          app.xdotool({"key", answer == Ear::Left ? "Left" : "Right"});
          ++answers;
          right_in_a_row = wrong ? 0 : right_in_a_row + 1;
          if (wrong) {
            out.wrong_side_shown = eventually([&] { return shows_notice_below_heading(app.capture()); }, 3s);
            app.screenshot("e2e-guided-check-wrong-side.png");
          }
          if (right_in_a_row == 2) headphones = false;
          continue;
        }
        // A threshold tone, in the other thread's terms: what is on screen
        // now must be what was there in the gap before it.
        ++out.tones;
        const Image during = app.capture();
        out.titles.push_back(app.title());
        if (gap_image) {
          ++out.screen_pairs;
          if (!same_image(*gap_image, during)) {
            ++out.screens_differing;
            app.screenshot("e2e-guided-check-tone-" + std::to_string(out.tones) + ".png");
          }
        }
        if (out.tones == 4) app.screenshot("guided-check.png");
        gap_image.reset();
        gap_taken = false;
      }
      // Judge each sounding tone once its frequency is known (after 50 ms of plateau).
      for (std::size_t c = 0; c < 2 && !headphones; ++c) {
        if (!tone[c] || tone[c]->heard || tone[c]->frames < 4 * BLOCK) continue;
        Tone& t = *tone[c];
        t.heard = true;  // judged
        const int hz = frequency_of(t.sign_changes, static_cast<double>(t.frames) / recorder.rate_hz());

        if (hz == stop_at_hz && !stopped) {
          app.xdotool({"key", "Escape"});
          stopped = true;
          stop_onset = t.onset;
        } else if (!stopped && listener.hears(c == 0 ? Ear::Left : Ear::Right, hz, t.peak)) {
          press_at = Clock::now() + listener.reaction();
        }
      }
      // In the gap, after the answer window closed (a second after the tone's
      // last sound; silent_since lags that by TONE_ENDS_AFTER_S): what the
      // screen shows.
      const bool quiet = !tone[0] && !tone[1];
      const std::size_t since = frame - std::max(silent_since[0], silent_since[1]);
      if (!headphones && quiet && !gap_taken && press_at == NO_PRESS && since > 0.6 * recorder.rate_hz() && out.tones > 0) {
        gap_image = app.capture();
        out.titles.push_back(app.title());
        gap_taken = true;
        if (!stop_at_hz && out.titles.back() == audimark::APP_TITLE) {
          out.titles.pop_back();
          ended = true;  // the check is over
        }
      }
      pending.erase(pending.begin(), pending.begin() + 2 * BLOCK);
      frame += BLOCK;
    }
    if (stopped && out.stopped_tone_s >= 0.0) break;
    if (!stop_at_hz && ended) break;
  }
  out.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  return out;
}

// The copied table's column for `ear` at `hz`.
std::string table_cell(const std::string& table, int hz, Ear ear) {
  std::istringstream lines(table);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    std::vector<std::string> cell;
    std::string c;
    while (std::getline(cells, c, '\t')) cell.push_back(c);
    if (cell.size() == 4 && cell[0] == std::to_string(hz)) return cell[static_cast<std::size_t>(ear) + 1];
  }
  return "";
}

// A default input that does not exist: these tests are about the procedure,
// and the harness's default input is the monitor of the very sink the tones
// play into. With it, on a loaded machine, the room watch voided tones until
// the check paused for a loud room, which no listener here answers.
const std::map<std::string, std::string> NO_ROOM = {{"PULSE_SOURCE", "audimark_e2e_no_such_source"}};

TEST(GuidedCheck, AListenerProcessFindsItsOwnThresholdsInEachEarAndTheScreenNeverShowsATone) {
  SoundServer& pulse = Servers::get().pulse();
  const DefaultSink sink(pulse, "audimark_e2e_guided", 44100, "float32le", 2);
  Recorder recorder(pulse, 44100, sink.name, 2);
  SimulatedListener listener;
  listener.left = {{1000, 45}, {2000, 55}};
  listener.right = {{1000, 60}, {2000, 40}};
  App app(NO_ROOM);
  focus(app);

  std::size_t read = 0;
  for (const Ear ear : {Ear::Left, Ear::Right}) {
    const std::string name = ear == Ear::Left ? "left" : "right";
    SCOPED_TRACE(name + " ear");
    tap(app, {name.substr(0, 1)});
    ASSERT_TRUE(tap(app, {"g"}, "Audimark - guided check, " + name + " ear")) << app.title();
    const EarRun run = listen(app, recorder, listener, ear == Ear::Left, read);
    std::printf("[ figures  ] %s ear: 1000 and 2000 Hz found in %.0f s, %d tones, %d gap-and-tone screens compared\n",
                name.c_str(), run.seconds, run.tones, run.screen_pairs);
    if (ear == Ear::Left) {
      EXPECT_FALSE(run.wrong_side_shown_before);
      EXPECT_TRUE(run.wrong_side_shown) << "a wrong headphone answer says so";
    }
    EXPECT_GE(run.screen_pairs, 3);
    EXPECT_EQ(run.screens_differing, 0) << "a screen during a tone differs from the gap before it";
    for (const std::string& title : run.titles) EXPECT_EQ(title, "Audimark - guided check, " + name + " ear");
    // That it ends at once, with the 20 ms fade, CheckPanel.EscapeStopsAtOnce
    // shows without the timing of a loaded machine in the way.
    EXPECT_GE(run.stopped_tone_s, 0.0) << "the tone Escape stopped ended";
    EXPECT_TRUE(eventually([&] { return app.title() == audimark::APP_TITLE; }, 3s)) << app.title();
  }

  const std::string table = copy_table(app);
  for (const auto& [ear, thresholds] : {std::pair{Ear::Left, listener.left}, std::pair{Ear::Right, listener.right}})
    for (const auto& [hz, threshold] : thresholds) {
      const std::string cell = table_cell(table, hz, ear);
      ASSERT_FALSE(cell.empty() || cell == "-") << hz << " Hz, ear " << static_cast<int>(ear) << "\n" << table;
      EXPECT_LE(std::abs(-std::stoi(cell) - threshold), 5) << hz << " Hz, ear " << static_cast<int>(ear) << ": " << cell;
    }
  EXPECT_EQ(table_cell(table, 4000, Ear::Left), "-") << "the frequency in progress changes nothing";
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.standard_error(), "");
}

// The check's first tone is 1000 Hz at 40 dB; unanswered, the next is 20 dB
// louder, at the Loudest setting's 20 dB. Each must arrive exact; damage
// that a stall of the machine explains passes to the next.
std::optional<BurstMatch> expect_exact_presentation(Recorder& recorder, const StallWatch& watch,
                                                    audimark::ToneShape shape, const char* name) {
  Excuses excuses;
  std::size_t from = 0;
  for (const int level : {40, 20, 20}) {
    const std::vector<float> tone = expected_burst(K1000, level, 44100, shape);
    BurstMatch m;
    eventually([&] {
      m = match_burst(recorder.read_from(0), tone, from);
      return m.problem.rfind("recording ends", 0) != 0 && m.problem.rfind("burst not found", 0) != 0;
    }, 40s);  // silent trials may come first, up to four in a row
    if (m.problem.empty()) return m;
    // Zeros a server put in while the stream ran dry show only where sound
    // comes back: when that is a pulse after a silence of the tone's own,
    // they may have come anywhere in that silence, and each place in it is
    // tried against the stalls.
    const double ms = 1e3 * static_cast<double>(m.damaged) / recorder.rate_hz();
    const int stretches = std::max(1, static_cast<int>(m.differences));
    Damage damage{recorder.arrival_of(m.start + m.matching), ms, stretches};
    std::size_t silent = m.matching;
    while (silent > 0 && tone[silent - 1] == 0.0f) --silent;
    for (std::size_t at = silent; at < m.matching; at += 128)
      if (const Damage there{recorder.arrival_of(m.start + at), ms, stretches};
          explaining_stall(watch.stalls(), there, PULSE_PATH)) {
        damage = there;
        break;
      }
    std::string verdict;
    const bool ok = excuses.take(watch.stalls(), damage, PULSE_PATH, m.placed, verdict);
    std::printf("[ figures  ] %s at -%d dB: %s; %s\n", name, level, m.problem.c_str(), verdict.c_str());
    if (!ok) {
      keep_damaged(recorder, std::string(name) + " at -" + std::to_string(level) + " dB");
      ADD_FAILURE() << name << " at -" << level << " dB: " << m.problem;
      return std::nullopt;
    }
    from = m.start + tone.size();
  }
  ADD_FAILURE() << name << ": no exact presentation";
  return std::nullopt;
}

// With no input to listen to the room through (a default source that does
// not exist), the check plays all the same.
TEST(GuidedCheck, APresentationAndAPulsedPresentationArriveExactAtTheSink) {
  const StallWatch watch;
  App app(NO_ROOM);
  focus(app);
  {
    Recorder recorder;
    ASSERT_TRUE(tap(app, {"g"}, "Audimark - guided check, both ears")) << app.title();
    expect_exact_presentation(recorder, watch, audimark::ToneShape::Presentation, "presentation");
    ASSERT_TRUE(tap(app, {"Escape"}, audimark::APP_TITLE));
    recorder.stop();
  }
  // "Pulsed": the second checkbox in the ears' row, the first two squares
  // in the frames' colour near the top (the ear buttons a one-channel
  // output leaves disabled share it, but are wider).
  ASSERT_TRUE(app.window());
  const Image image = app.capture();
  std::vector<Box> boxes;
  for (const Box& b : find_colour(image, 28, 46, 72, 2, {0, image.height / 4}))
    if (std::abs((b.x1 - b.x0) - (b.y1 - b.y0)) <= 2) boxes.push_back(b);
  ASSERT_GE(boxes.size(), 2u) << "All columns, Pulsed";
  app.move(boxes[1].cx(), boxes[1].cy());
  std::this_thread::sleep_for(200ms);
  app.click(1);
  app.move(5, 5);
  const Box pulsed = boxes[1];
  EXPECT_TRUE(eventually([&] {
    const Image ticked = app.capture();
    for (const Box& tick : find_colour(ticked, 66, 150, 250, 2, {pulsed.y0, pulsed.y1 + 1}))
      if (tick.x0 >= pulsed.x0 && tick.x1 <= pulsed.x1) return true;
    return false;
  }, 3s)) << "Pulsed ticked";
  {
    Recorder recorder;
    ASSERT_TRUE(tap(app, {"g"}, "Audimark - guided check, both ears")) << app.title();
    expect_exact_presentation(recorder, watch, audimark::ToneShape::Pulsed, "pulsed presentation");
    ASSERT_TRUE(tap(app, {"Escape"}, audimark::APP_TITLE));
    recorder.stop();
  }
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.standard_error(), "");
}

// Another X client's window, mapped and given the keyboard focus.
class OtherWindow {
 public:
  explicit OtherWindow(App& app) : display_(XOpenDisplay(app.display().c_str())) {
    if (display_ == nullptr) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 200, 100, 0, 0, 0);
    XMapWindow(display_, window_);
    XSync(display_, False);
    app.xdotool({"windowfocus", "--sync", std::to_string(window_)});
  }
  ~OtherWindow() {
    if (display_ == nullptr) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  OtherWindow(const OtherWindow&) = delete;
  OtherWindow& operator=(const OtherWindow&) = delete;
  bool mapped() const { return display_ != nullptr; }

 private:
  Display* display_;
  Window window_ = 0;
};

TEST(GuidedCheck, NoToneStartsWhileAnotherWindowHasTheKeyboardAndTheCheckGoesOnWhenTheListenerIsBack) {
  App app(NO_ROOM);
  focus(app);
  Recorder recorder;
  ASSERT_TRUE(tap(app, {"g"}, "Audimark - guided check, both ears")) << app.title();
  // Silent trials may come first, up to four in a row.
  ASSERT_TRUE(eventually([&] { return first_sound(recorder.read_from(0), 0).has_value(); }, 40s)) << "a first tone";

  const std::size_t rate = recorder.rate_hz();
  std::size_t away_from = 0;
  {
    OtherWindow other(app);
    ASSERT_TRUE(other.mapped());
    away_from = recorder.read_from(0).size();
    std::this_thread::sleep_for(13s);
    // What the server held when the focus moved plays out, and the tone in
    // progress fades: half a second for both.
    const std::vector<float> recorded = recorder.read_from(0);
    const std::size_t quiet_from = away_from + rate / 2, quiet_to = quiet_from + 12 * rate;
    ASSERT_GE(recorded.size(), quiet_to);
    const std::optional<std::size_t> sound = first_sound(std::vector<float>(recorded.begin(), recorded.begin() + quiet_to), quiet_from);
    EXPECT_FALSE(sound) << "a tone started " << static_cast<double>(*sound - away_from) / rate << " s after the focus left";
    app.screenshot("e2e-guided-check-looked-away.png");
    EXPECT_TRUE(shows_notice_below_heading(app.capture())) << "the panel says why it waits";
  }
  app.xdotool({"windowfocus", "--sync", std::to_string(*app.window())});
  std::this_thread::sleep_for(1s);
  const std::size_t back_at = recorder.read_from(0).size();
  EXPECT_FALSE(eventually([&] { return first_sound(recorder.read_from(back_at), 0).has_value(); }, 6s))
      << "back in the window, nothing plays until the listener says so";
  const std::size_t said_at = recorder.read_from(0).size();
  tap(app, {"Return"});
  EXPECT_TRUE(eventually([&] { return first_sound(recorder.read_from(said_at), 0).has_value(); }, 40s))
      << "a key other than Space goes on";
  EXPECT_EQ(app.title(), "Audimark - guided check, both ears");
  ASSERT_TRUE(tap(app, {"Escape"}, audimark::APP_TITLE));
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.standard_error(), "");
}

// The channels a stereo recording's tones sound in, one entry per tone:
// bit 0 the left, bit 1 the right. A tone ends after TONE_ENDS_AFTER_S of
// silence in both.
struct ChannelTones {
  std::vector<int> channels;
  std::vector<double> gaps;  // seconds of silence before each tone after the first
  bool sounding = false;
  std::size_t read = 0, silent_frames = 0;
  // Reads what arrived since the last call (the whole recording, read
  // again every 20 ms, would keep a core busy); true when a tone started.
  bool take(const Recorder& recorder) {
    const std::vector<float> stereo = recorder.read_from(read);
    const std::uint32_t rate_hz = recorder.rate_hz();
    bool started = false;
    for (std::size_t k = 0; k + 1 < stereo.size(); k += 2, read += 2) {
      const int here = (stereo[k] != 0.0f ? 1 : 0) | (stereo[k + 1] != 0.0f ? 2 : 0);
      if (here == 0) {
        ++silent_frames;
        sounding = sounding && silent_frames < TONE_ENDS_AFTER_S * rate_hz;
        continue;
      }
      if (!sounding) {
        if (!channels.empty()) gaps.push_back(static_cast<double>(silent_frames) / rate_hz);
        channels.push_back(0), started = true;
      }
      silent_frames = 0;
      sounding = true;
      channels.back() |= here;
    }
    return started;
  }
};

// A listener who answers the headphone check and hears no tone after it:
// every frequency ends in no response, which is quick, and the left ear's
// tones follow the right ear's. On a laptop's 1366 x 768 screen, where the
// chart is on screen at the check's end, under its summary, with at least
// 1.5 pixels per dB. With no input to open, as on a computer without a
// microphone.
TEST(GuidedCheck, BothOnAStereoOutputChecksTheRightEarThenTheLeftEachToneInOneChannel) {
  SoundServer& pulse = Servers::get().pulse();
  const DefaultSink sink(pulse, "audimark_e2e_ears_in_turn", 44100, "float32le", 2);
  Recorder recorder(pulse, 44100, sink.name, 2);
  const XServer laptop("1366x768x24");
  Launch launch;
  launch.env["DISPLAY"] = laptop.display;
  // No room to listen to: the check runs to its end all the same.
  launch.env.insert(NO_ROOM.begin(), NO_ROOM.end());
  App app(launch);
  focus(app);
  ASSERT_TRUE(tap(app, {"g"}, "Audimark - guided check, right then left ear")) << app.title();
  ChannelTones tones;
  int headphone_answers = 0;
  std::size_t left_tones = 0;
  const auto started = Clock::now();
  bool done = false;
  for (int k = 0; !done && Clock::now() - started < 400s; ++k) {
    std::this_thread::sleep_for(20ms);
    if (k % 25 == 0) done = app.title() == audimark::APP_TITLE;
    if (tones.take(recorder) && headphone_answers < 2) {
      std::this_thread::sleep_for(400ms);  // the headphone tone's side, as heard
      tones.take(recorder);
      app.xdotool({"key", tones.channels.back() == 1 ? "Left" : "Right"});
      ++headphone_answers;
    }
    left_tones = static_cast<std::size_t>(std::count(tones.channels.begin() + std::min<std::size_t>(2, tones.channels.size()),
                                                     tones.channels.end(), 1));
  }
  ASSERT_TRUE(done) << "the check ends by itself: " << app.title();
  ASSERT_GE(tones.channels.size(), 5u);
  std::string sides;
  for (const int c : tones.channels) sides += c == 1 ? 'L' : c == 2 ? 'R' : 'B';
  std::printf("[ figures  ] channels of each tone, the two headphone tones first: %s\n", sides.c_str());
  std::vector<double> gaps(tones.gaps.begin() + std::min<std::size_t>(2, tones.gaps.size()), tones.gaps.end());
  std::sort(gaps.begin(), gaps.end());
  if (!gaps.empty())
    std::printf("[ figures  ] silence before each unanswered tone: %zu gaps, shortest %.2f s, tenth %.2f s, median %.2f s, "
                "ninetieth %.2f s, longest %.2f s\n",
                gaps.size(), gaps.front(), gaps[gaps.size() / 10], gaps[gaps.size() / 2], gaps[gaps.size() * 9 / 10],
                gaps.back());
  const std::string ears = sides.substr(2);
  EXPECT_EQ(sides.find('B'), std::string::npos) << "every tone in one channel: " << sides;
  ASSERT_FALSE(ears.empty()) << sides;
  EXPECT_EQ(ears.front(), 'R') << "the right ear first: " << sides;
  EXPECT_EQ(ears.find('R', ears.find('L')), std::string::npos) << "then only the left, with no second headphone check: " << sides;
  EXPECT_GE(left_tones, 3u);
  std::this_thread::sleep_for(300ms);
  const Image end = app.capture();
  app.screenshot("e2e-guided-check-end-laptop.png");
  const std::optional<Box> plot = chart_plot(end);
  ASSERT_TRUE(plot) << "the chart on screen";
  EXPECT_LT(plot->y1, app.size().second);
  EXPECT_GE(chart_px_per_db(end), 1.5);
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.standard_error(), "");
}

// A figure, not a test: how long a whole default check of one ear takes
// the listener process (run with --gtest_also_run_disabled_tests).
TEST(GuidedCheck, DISABLED_AWholeDefaultCheckOfOneEar) {
  SoundServer& pulse = Servers::get().pulse();
  const DefaultSink sink(pulse, "audimark_e2e_guided", 44100, "float32le", 2);
  Recorder recorder(pulse, 44100, sink.name, 2);
  SimulatedListener listener;
  listener.left = {{125, 35}, {250, 40}, {500, 45}, {1000, 50}, {2000, 50}, {4000, 45}, {8000, 30}};
  App app;
  focus(app);
  tap(app, {"l"});
  ASSERT_TRUE(tap(app, {"g"}, "Audimark - guided check, left ear")) << app.title();
  std::size_t read = 0;
  const EarRun run = listen(app, recorder, listener, false, read, std::nullopt);
  std::printf("[ figures  ] a default check of the left ear, headphone check included: %.0f s, %d tones\n", run.seconds,
              run.tones);
  EXPECT_EQ(run.screens_differing, 0);
  const std::string table = copy_table(app);
  for (const auto& [hz, threshold] : listener.left) {
    const std::string cell = table_cell(table, hz, Ear::Left);
    ASSERT_FALSE(cell.empty() || cell == "-") << hz;
    EXPECT_LE(std::abs(-std::stoi(cell) - threshold), 5) << hz << ": " << cell;  // written as on screen, "-45"
  }
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
}

}  // namespace
}  // namespace e2e
