// The OpenGL context the window asks for, and the shading-language version
// ImGui's renderer uses with it. Main thread, around window creation.
#pragma once

#include <optional>
#include <string>

namespace audimark {

// What this platform offers: OpenGL 3.0 core with GLSL 1.30 everywhere but
// macOS, whose core profiles start at 3.2, forward-compatible, with GLSL 1.50.
struct GlProfile {
  int major, minor;
  bool forward_compatible;
  const char* glsl_version;  // as ImGui's OpenGL3 backend takes it
};
GlProfile gl_profile();

// Double-buffered, no depth, stencil or multisampling, in the profile above.
// Call after SDL's video start-up, before a window is created.
void request_gl_attributes();

// With the context current: compiles and links a trivial program in the
// profile's shading language, so a driver that cannot run ImGui's shaders is
// a start-up error instead of a blank window. The error names the driver's
// complaint.
std::optional<std::string> check_gl_shaders();

}  // namespace audimark
