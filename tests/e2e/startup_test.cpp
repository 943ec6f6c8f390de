// The program started for real: Xvfb, PulseAudio, a normal close.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness.h"
#include "gui/tone_app.h"

namespace e2e {
namespace {

// libpulse creates its authentication cookie in HOME when there is none;
// that is the sound library's file, not ours.
bool written_by_program(const std::string& path) { return path != ".config/pulse/cookie"; }

TEST(StartUp, OpensTheWindowWithOneSilentMonoStreamAndClosesWithStatusZero) {
  Recorder recorder;
  App app;
  ASSERT_TRUE(app.window()) << app.standard_error();
  EXPECT_EQ(app.title(), audimark::APP_TITLE);
  EXPECT_EQ(app.size(), std::make_pair(1280 * 9 / 10, 1024 * 9 / 10)) << "as large as 90 % of the screen allows";
  std::vector<std::string> streams;
  ASSERT_TRUE(eventually([&] { return !(streams = stream_specs(Servers::get().pulse(), app.process().pid())).empty(); }));
  EXPECT_EQ(streams, std::vector<std::string>{"float32le 1ch 44100Hz"});

  std::this_thread::sleep_for(1500ms);
  app.request_close();
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.standard_error(), "");

  const std::vector<float> recording = recorder.stop();
  EXPECT_GT(recording.size(), 44100u);
  EXPECT_TRUE(std::all_of(recording.begin(), recording.end(), [](float s) { return s == 0.0f; }))
      << "nothing is heard before a level is set";

  auto files = list_files(app.home);
  files.erase(std::remove_if(files.begin(), files.end(), [](auto& f) { return !written_by_program(f); }), files.end());
  EXPECT_EQ(files, std::vector<std::string>{}) << "in HOME";
  EXPECT_EQ(list_files(app.cwd), std::vector<std::string>{}) << "in the working directory";
}

TEST(StartUp, StartUpFailuresPrintOneErrorLineAndExitWithStatusOne) {
  const std::string alsa_dir = make_temp_dir("audimark-e2e-alsa");
  std::ofstream(alsa_dir + "/empty.conf") << "# no PCM at all\n";
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    bool display;
    std::string expected_prefix;
    bool exact;
  };
  const Case cases[] = {
      {"no output device", {{"SDL_AUDIODRIVER", "alsa"}, {"ALSA_CONFIG_PATH", alsa_dir + "/empty.conf"}}, true,
       "Error: No default output device available", true},
      {"no display", {}, false, "Error: ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    App app(c.env, c.display);
    EXPECT_EQ(app.wait_exit(), 1);
    const std::string text = app.standard_error();
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "exactly one line: " << text;
    ASSERT_EQ(text.back(), '\n') << text;
    const std::string line = text.substr(0, text.size() - 1);
    if (c.exact)
      EXPECT_EQ(line, c.expected_prefix);
    else
      EXPECT_EQ(line.rfind(c.expected_prefix, 0), 0u) << line;
    EXPECT_GT(line.size(), 7u);
    EXPECT_FALSE(app.window(0ms)) << "no window";
  }
  std::filesystem::remove_all(alsa_dir);
}

// A sound server that answers but has no output at all, or only the dummy
// it made up: the start-up error and nothing else. SDL's PulseAudio driver
// would crash starting up against such a server; the program asks the
// server first.
TEST(StartUp, ASoundServerWithNoOutputAtAllGivesTheStartUpErrorAndNothingElse) {
  PulseServer pulse(Servers::get().display);
  pulse.pactl({"unload-module", "module-null-sink"});
  PipeWireServer pipewire(Servers::get().display);
  const std::string modules = pipewire.pactl({"list", "short", "modules"});
  std::istringstream lines(modules);
  for (std::string line; std::getline(lines, line);)
    if (line.find("module-null-sink") != std::string::npos) pipewire.pactl({"unload-module", line.substr(0, line.find('\t'))});
  // PipeWire's PulseAudio service makes up a dummy (auto_null) in its place.
  ASSERT_TRUE(eventually([&] {
    const std::string sinks = pipewire.pactl({"list", "short", "sinks"});
    return sinks.find(pipewire.sink) == std::string::npos;
  })) << "no sink left: " << pipewire.pactl({"list", "short", "sinks"});
  for (const SoundServer* server : {static_cast<const SoundServer*>(&pulse), static_cast<const SoundServer*>(&pipewire)}) {
    SCOPED_TRACE(server == &pulse ? "PulseAudio" : "PipeWire's PulseAudio service");
    App app(launch_on(*server));
    EXPECT_EQ(app.wait_exit(10s), 1);
    EXPECT_EQ(app.standard_error(), "Error: No default output device available\n");
    EXPECT_FALSE(app.window(0ms));
  }
}

}  // namespace
}  // namespace e2e
