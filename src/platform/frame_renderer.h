// Draws ImGui's draw data for the window and presents it. Main thread, with
// the window's OpenGL context current.
//
// The picture is drawn into an offscreen image that lasts from frame to
// frame and is copied to the window for every present. A frame that only
// the monitor's trace changed (no input, same size) redraws just the region
// the frame named; the rest of the image is still right, and under software
// OpenGL filling it again would be most of a playing frame's cost. Where the
// offscreen image cannot be had, every frame is drawn whole.
#pragma once

#include <imgui.h>

#include <optional>

namespace audimark {

class FrameRenderer {
 public:
  FrameRenderer();
  ~FrameRenderer();
  FrameRenderer(const FrameRenderer&) = delete;
  FrameRenderer& operator=(const FrameRenderer&) = delete;

  // `only`: the one region (x0, y0, x1, y1 in display coordinates, as
  // ImGui's clip rectangles) that may differ from the last frame drawn;
  // nothing means draw everything.
  void render(ImDrawData* data, std::optional<ImVec4> only);

 private:
  bool resize(int width, int height);  // false: no offscreen image

  struct Gl;  // framebuffer entry points, fetched from the driver
  Gl* gl_ = nullptr;
  unsigned framebuffer_ = 0, colour_ = 0;
  int width_ = 0, height_ = 0;
  bool image_complete_ = false;  // the offscreen image holds a whole frame
};

}  // namespace audimark
