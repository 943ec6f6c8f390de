// How large a point is on this desktop, and how large the window may open.
#pragma once

#include <SDL.h>

namespace audimark {

// Pixels per point, in quarter steps from 1 to 4: the desktop's own scale
// as the user set it (Xft.dpi on X11, the display scale on Windows, both
// with 96 DPI as one), else the display's physical DPI, else 1. After
// SDL's video has started; main thread.
float desktop_scale();

// The display's usable area (without panels and task bars), or its whole
// area where SDL cannot tell.
SDL_Rect usable_area();

}  // namespace audimark
