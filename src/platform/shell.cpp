#include "platform/shell.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include "gui/scale.h"
#include "gui/layout.h"
#include "platform/display_scale.h"
#include "platform/frame_renderer.h"
#include "platform/gl_setup.h"
#include "platform/input_feed.h"
#include "platform/local_clock.h"

namespace audimark {

namespace {

using Clock = std::chrono::steady_clock;

class SdlFrameServices final : public FrameServices {
 public:
  explicit SdlFrameServices(SDL_Window* window) : window_(window) {}

  // Counted from the start of the frame that asks, so that a playing trace
  // gets a frame every 33 ms however long the frame took to build.
  void request_repaint_after(std::chrono::milliseconds delay) override {
    next_frame_ = std::min(next_frame_, frame_start_ + delay);
  }
  void limit_repaints_to(const ScreenRect& region) override { limit_ = region; }
  void set_window_title(const std::string& title) override { SDL_SetWindowTitle(window_, title.c_str()); }
  bool letter_pressed(char letter) override { return letter_key_pressed(letter); }
  LocalTime local_time() override { return local_time_now(); }

  // Frames run at once on input, otherwise when a requested repaint is due;
  // with nothing due the loop sleeps until the next event.
  Clock::time_point next_frame() const { return next_frame_; }
  void frame_started() {
    frame_start_ = Clock::now();
    next_frame_ = Clock::time_point::max();
    limit_.reset();
  }
  // What this frame may redraw: the region its update named, unless input
  // is still settling, which may change anything.
  std::optional<ImVec4> redraw_only() const {
    if (settling_frames_ > 0 || !limit_) return std::nullopt;
    return ImVec4(limit_->x0, limit_->y0, limit_->x1, limit_->y1);
  }

  // ImGui shows the outcome of input over the next frame or two (a widget
  // let go, the panel's new height, hover ending): keep a few repaints going.
  void input_arrived() { settling_frames_ = SETTLING_FRAMES; }
  void frame_finished() {
    if (settling_frames_ == 0) return;
    --settling_frames_;
    request_repaint_after(REPAINT_INTERVAL_MS);
  }

 private:
  static constexpr int SETTLING_FRAMES = 3;
  SDL_Window* window_;
  Clock::time_point next_frame_ = Clock::now();
  Clock::time_point frame_start_ = Clock::now();
  int settling_frames_ = SETTLING_FRAMES;
  std::optional<ScreenRect> limit_;
};

// Sleeps until an event arrives (left queued) or `until`, whichever is
// first, and never longer than a second: where no sound server announces a
// change of output, the output is asked about that often.
void wait_for_input(Clock::time_point until) {
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
  if (wait > 0) SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<long long>(wait, 1000)));
}

// With no display SDL falls back to its offscreen driver, which would run
// an invisible window forever; only a user who asks for it gets that.
bool has_real_display() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return false;
  const std::string name = driver;
  return (name != "offscreen" && name != "dummy") || SDL_getenv("SDL_VIDEODRIVER") != nullptr;
}

}  // namespace

PlatformSession::PlatformSession() {
  SDL_SetMainReady();
#if defined(__GLIBC__)
  // Every frame with the whole trace hands megabytes of vertices through the
  // OpenGL driver, which allocates and frees them again. Blocks that large
  // would go back to the system on every free, to be faulted in page by page
  // on the next frame; they stay in the heap instead.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}
PlatformSession::~PlatformSession() { SDL_Quit(); }

std::optional<std::string> run_native_shell(const std::string& app_name, const WindowOptions& options,
                                            const AppFactory& factory) {
  // Video, with the events it brings; on Windows we scale ourselves, crisply
  SDL_SetHint(SDL_HINT_APP_NAME, app_name.c_str());
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::string(SDL_GetError());
  if (!has_real_display()) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return std::string("No available video device");
  }

  // OpenGL 3.0 (3.2 on macOS), no depth, stencil or multisampling
  request_gl_attributes();

  // The window, sized in points at the desktop's scale, as large as most of
  // the screen allows: a laptop's 768 lines still show all of it
  const float scale = desktop_scale();
  set_ui_scale(scale);
  const SDL_Rect usable = usable_area();
  auto fit = [&](float width, float height) {
    return opening_size(static_cast<int>(std::lround(width * scale)), static_cast<int>(std::lround(height * scale)),
                        usable.w, usable.h);
  };
  const auto [width, height] = fit(options.width, options.height);
  SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window == nullptr) {
    std::string error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return error;
  }
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  if (gl == nullptr) {
    std::string error = SDL_GetError();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return error;
  }
  // Smaller than this, controls would overlap or go out of reach
  const auto [least_width, least_height] = fit(MIN_WINDOW_WIDTH, MIN_WINDOW_HEIGHT);
  SDL_SetWindowMinimumSize(window, least_width, least_height);
  SDL_GL_MakeCurrent(window, gl);
  SDL_GL_SetSwapInterval(1);
  auto fail = [&](std::string error) {
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return error;
  };
  if (auto error = check_gl_shaders()) return fail(*error);

  // ImGui and its backends
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  configure_imgui(ImGui::GetIO());
  ImGui_ImplSDL2_InitForOpenGL(window, gl);
  if (!ImGui_ImplOpenGL3_Init(gl_profile().glsl_version)) {
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    return fail("Could not load OpenGL's functions");
  }

  // The application, then frames until the window is closed
  std::unique_ptr<ToneApp> app = factory();
  SdlFrameServices services(window);
  InputFeed input;
  auto renderer = std::make_unique<FrameRenderer>();
  while (true) {
    if (!input.has_pending()) wait_for_input(services.next_frame());
    const InputFeed::Fed fed = input.feed(window);
    if (fed.close) break;
    // Focus and visibility arrive as window events, which wake the loop.
    const Uint32 flags = SDL_GetWindowFlags(window);
    app->window_attended =
        (flags & SDL_WINDOW_INPUT_FOCUS) != 0 && (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
    if (needs_fresh_frame(*app, fed.any)) services.input_arrived();
    else if (Clock::now() < services.next_frame()) continue;  // woken early, nothing to show

    services.frame_started();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    update(*app, services);
    ImGui::Render();
    renderer->render(ImGui::GetDrawData(), services.redraw_only());
    SDL_GL_SwapWindow(window);
    services.frame_finished();
  }

  // Cleanup in reverse: the application (and with it the audio stream) first
  app.reset();
  renderer.reset();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return std::nullopt;
}

}  // namespace audimark
