#include "platform/display_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(AUDIMARK_HAVE_X11)
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#endif

namespace audimark {

namespace {

// Xft.dpi from the X resource database, which desktops set from their
// scale setting and which toolkits follow; 0 where none is set.
float xft_dpi() {
#if defined(AUDIMARK_HAVE_X11)
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return 0.0f;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0.0f;
  float dpi = 0.0f;
  if (const char* resources = XResourceManagerString(display)) {
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(resources);
    char* type = nullptr;
    XrmValue value{};
    if (db != nullptr && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) == True && value.addr != nullptr)
      dpi = static_cast<float>(std::atof(value.addr));
    if (db != nullptr) XrmDestroyDatabase(db);
  }
  XCloseDisplay(display);
  return dpi > 0.0f ? dpi : 0.0f;
#else
  return 0.0f;
#endif
}

}  // namespace

float desktop_scale() {
#if defined(__APPLE__)
  // macOS scales by itself: the drawable is larger than the window.
  return 1.0f;
#endif
  // On Windows SDL answers with the display scale (the program is DPI
  // aware); elsewhere with the physical DPI, which is what is left.
  float dpi = xft_dpi();
  if (dpi <= 0.0f && (SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) != 0 || !(dpi > 0.0f))) return 1.0f;
  const float scale = std::round(dpi / 96.0f * 4.0f) / 4.0f;
  return std::clamp(scale, 1.0f, 4.0f);
}

SDL_Rect usable_area() {
  SDL_Rect area{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &area) == 0 && area.w > 0 && area.h > 0) return area;
  if (SDL_GetDisplayBounds(0, &area) == 0 && area.w > 0 && area.h > 0) return area;
  return SDL_Rect{0, 0, 0, 0};
}

}  // namespace audimark
