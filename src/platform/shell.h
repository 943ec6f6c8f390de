// The native window shell: an SDL window with an OpenGL context, ImGui's
// SDL2 and OpenGL3 backends, and the frame loop. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui/tone_app.h"
#include "gui/window_plan.h"

namespace audimark {

struct WindowOptions {
  std::string title;
  // Inner size, points: no more than OPENING_SHARE_PERCENT of the screen.
  float width = PREFERRED_WINDOW_WIDTH;
  float height = PREFERRED_WINDOW_HEIGHT;
};

// SDL for the whole run: our own main() is the entry (no SDL_main), and
// everything SDL started is shut down when the run ends.
class PlatformSession {
 public:
  PlatformSession();
  ~PlatformSession();
  PlatformSession(const PlatformSession&) = delete;
  PlatformSession& operator=(const PlatformSession&) = delete;
};

using AppFactory = std::function<std::unique_ptr<ToneApp>()>;

// Opens the window, calls the factory once the GL context exists, and runs
// frames until the window is closed. Returns an error text if the window or
// its rendering cannot be set up.
std::optional<std::string> run_native_shell(const std::string& app_name, const WindowOptions& options,
                                            const AppFactory& factory);

}  // namespace audimark
