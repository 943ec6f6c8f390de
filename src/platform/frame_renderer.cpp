/*
 * Each render call sizes the offscreen framebuffer, draws the whole picture or one clipped region
 * into it, then copies it to the window's framebuffer; swapping buffers is left to the caller. A
 * partial draw depends on image_complete_, which resize clears with new storage and render sets
 * after drawing. A null gl_ marks offscreen drawing as unavailable for good, and frames then go
 * straight to the window.
 */
#include "platform/frame_renderer.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>

namespace audimark {

// OpenGL 3.0's framebuffer objects are not in every platform's GL library.
struct FrameRenderer::Gl {
  PFNGLGENFRAMEBUFFERSPROC gen_framebuffers;
  PFNGLDELETEFRAMEBUFFERSPROC delete_framebuffers;
  PFNGLBINDFRAMEBUFFERPROC bind_framebuffer;
  PFNGLGENRENDERBUFFERSPROC gen_renderbuffers;
  PFNGLDELETERENDERBUFFERSPROC delete_renderbuffers;
  PFNGLBINDRENDERBUFFERPROC bind_renderbuffer;
  PFNGLRENDERBUFFERSTORAGEPROC renderbuffer_storage;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebuffer_renderbuffer;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC check_framebuffer_status;
  PFNGLBLITFRAMEBUFFERPROC blit_framebuffer;

  // Succeeds only if every lookup gave a pointer, so the calls through them need no checks of
  // their own.
  bool load() {
    auto get = [](const char* name) { return SDL_GL_GetProcAddress(name); };
    gen_framebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(get("glGenFramebuffers"));
    delete_framebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(get("glDeleteFramebuffers"));
    bind_framebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(get("glBindFramebuffer"));
    gen_renderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(get("glGenRenderbuffers"));
    delete_renderbuffers = reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(get("glDeleteRenderbuffers"));
    bind_renderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(get("glBindRenderbuffer"));
    renderbuffer_storage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(get("glRenderbufferStorage"));
    framebuffer_renderbuffer = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(get("glFramebufferRenderbuffer"));
    check_framebuffer_status = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(get("glCheckFramebufferStatus"));
    blit_framebuffer = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(get("glBlitFramebuffer"));
    return gen_framebuffers && delete_framebuffers && bind_framebuffer && gen_renderbuffers && delete_renderbuffers &&
           bind_renderbuffer && renderbuffer_storage && framebuffer_renderbuffer && check_framebuffer_status &&
           blit_framebuffer;
  }
};

// Needs the context current already, because the lookups go through SDL to its driver. A failed
// load leaves gl_ null, which resize answers with false.
FrameRenderer::FrameRenderer() {
  gl_ = new Gl();
  if (!gl_->load()) {
    delete gl_;
    gl_ = nullptr;
  }
}

FrameRenderer::~FrameRenderer() {
  // Both names are made and deleted together, so testing framebuffer_ covers colour_ too. They
  // must go before gl_, which holds the functions that delete them.
  if (gl_ && framebuffer_) {
    gl_->delete_framebuffers(1, &framebuffer_);
    gl_->delete_renderbuffers(1, &colour_);
  }
  delete gl_;
}

bool FrameRenderer::resize(int width, int height) {
  if (!gl_) return false;
  // An unchanged size keeps the storage and the picture in it, which partial redraws build on.
  if (framebuffer_ && width == width_ && height == height_) return true;
  if (!framebuffer_) {
    gl_->gen_framebuffers(1, &framebuffer_);
    gl_->gen_renderbuffers(1, &colour_);
  }
  gl_->bind_renderbuffer(GL_RENDERBUFFER, colour_);
  // New storage has undefined contents, hence image_complete_ is cleared below. The names
  // themselves are reused from size to size.
  gl_->renderbuffer_storage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  gl_->bind_framebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl_->framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
  const bool complete = gl_->check_framebuffer_status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  gl_->bind_framebuffer(GL_FRAMEBUFFER, 0);
  // The window's framebuffer is bound again by now, so the caller can draw straight to it. With
  // gl_ null, later calls stop at the first test and nothing is retried.
  if (!complete) {
    gl_->delete_framebuffers(1, &framebuffer_);
    gl_->delete_renderbuffers(1, &colour_);
    framebuffer_ = colour_ = 0;
    delete gl_;
    gl_ = nullptr;
    return false;
  }
  width_ = width;
  height_ = height;
  image_complete_ = false;
  return true;
}

void FrameRenderer::render(ImDrawData* data, std::optional<ImVec4> only) {
  const int width = static_cast<int>(data->DisplaySize.x * data->FramebufferScale.x);
  const int height = static_cast<int>(data->DisplaySize.y * data->FramebufferScale.y);
  if (width <= 0 || height <= 0) return;
  const bool offscreen = resize(width, height);
  // Has to follow resize, which may just have dropped the old picture. Without a whole earlier
  // picture, the pixels outside the region would be undefined.
  if (!offscreen || !image_complete_) only.reset();

  if (offscreen) gl_->bind_framebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, width, height);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  if (only) {
    // Everything ImGui draws is cut to the region; what lies wholly outside
    // it costs the rasteriser nothing.
    const ImVec4 r = *only;
    for (int l = 0; l < data->CmdListsCount; ++l)
      for (ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer) {
        // Narrowed in place, so the caller's draw data stays cut after this call.
        ImVec4& c = cmd.ClipRect;
        c = ImVec4(std::max(c.x, r.x), std::max(c.y, r.y), std::min(c.z, r.z), std::min(c.w, r.w));
      }
    const ImVec2 origin = data->DisplayPos, scale = data->FramebufferScale;
    // Rounds outward so that partly covered pixels are cleared too: at scale 1 and origin 0, 10.4
    // to 20.2 becomes 10 to 21.
    const int x0 = static_cast<int>(std::floor((r.x - origin.x) * scale.x));
    const int y0 = static_cast<int>(std::floor((r.y - origin.y) * scale.y));
    const int x1 = static_cast<int>(std::ceil((r.z - origin.x) * scale.x));
    const int y1 = static_cast<int>(std::ceil((r.w - origin.y) * scale.y));
    glEnable(GL_SCISSOR_TEST);
    // OpenGL counts rows from the bottom: at height 600, a region from 100 to 250 starts at 350
    // and is 150 tall. Negative sizes are an OpenGL error, hence the max with 0.
    glScissor(x0, height - y1, std::max(0, x1 - x0), std::max(0, y1 - y0));
    glClear(GL_COLOR_BUFFER_BIT);
    // The scissor test also cuts blits, so left on it could limit the copy to the window below.
    glDisable(GL_SCISSOR_TEST);
  } else {
    glClear(GL_COLOR_BUFFER_BIT);
  }
  ImGui_ImplOpenGL3_RenderDrawData(data);
  if (!offscreen) return;

  image_complete_ = true;
  gl_->bind_framebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  gl_->bind_framebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // Copies the whole image even after a partial draw, since the back buffer's contents are not
  // kept across a swap. Equal sizes make it pixel for pixel.
  gl_->blit_framebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl_->bind_framebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace audimark
