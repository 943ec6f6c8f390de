// Audimark: a self-administered pure-tone hearing check.
//
// Start-up reads as a story: open the audio output (silent from then on),
// build the application record, run the window until it is closed. Any
// start-up failure is one "Error: ..." line on standard error and status 1.
#include <cstdio>
#include <memory>
#include <string>
#include <variant>

#include "gui/tone_app.h"
#include "platform/room_capture.h"
#include "platform/sdl_audio_host.h"
#include "platform/shell.h"
#include "tone/audio_output.h"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "Error: %s\n", message.c_str());
  return 1;
}

int run() {
  // Audio output, playing silence
  audimark::SdlAudioHost host;
  auto opened = audimark::open_audio_output(host);
  if (const auto* error = std::get_if<std::string>(&opened)) return fail(*error);
  auto output = std::move(std::get<std::unique_ptr<audimark::AudioOutput>>(opened));

  // The microphone, opened only while a guided check runs
  audimark::SdlRoomInputs room_inputs;

  // The application record, handed to the shell once the window exists
  auto app = std::make_unique<audimark::ToneApp>(std::move(output));
  app->room_inputs = &room_inputs;
  const audimark::WindowOptions options{audimark::APP_TITLE};

  // The window, until it is closed
  if (auto error = audimark::run_native_shell(audimark::APP_TITLE, options, [&] { return std::move(app); }))
    return fail(*error);
  return 0;
}

}  // namespace

int main(int, char**) {
  audimark::PlatformSession platform;
  return run();
}
