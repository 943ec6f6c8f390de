/*
 * Keeps the choice of OpenGL version in gl_profile, which both the context request and the shader
 * check read, so the two agree. The request comes before the window exists; the check needs the
 * finished context and returns a message on failure or nothing on success.
 */
#include "platform/gl_setup.h"

#include <SDL.h>
#include <SDL_opengl.h>

namespace audimark {

GlProfile gl_profile() {
#if defined(__APPLE__)
  return {3, 2, true, "#version 150"};
#else
  return {3, 0, false, "#version 130"};
#endif
}

void request_gl_attributes() {
  const GlProfile profile = gl_profile();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, profile.forward_compatible ? SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG : 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, profile.major);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, profile.minor);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // SDL asks for a depth buffer unless told otherwise, so the zero has to be set explicitly.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
}

std::optional<std::string> check_gl_shaders() {
  // Shader entry points are not in every platform's GL library: ask the driver.
  const auto create_shader = reinterpret_cast<PFNGLCREATESHADERPROC>(SDL_GL_GetProcAddress("glCreateShader"));
  const auto shader_source = reinterpret_cast<PFNGLSHADERSOURCEPROC>(SDL_GL_GetProcAddress("glShaderSource"));
  const auto compile_shader = reinterpret_cast<PFNGLCOMPILESHADERPROC>(SDL_GL_GetProcAddress("glCompileShader"));
  const auto get_shader = reinterpret_cast<PFNGLGETSHADERIVPROC>(SDL_GL_GetProcAddress("glGetShaderiv"));
  const auto shader_log = reinterpret_cast<PFNGLGETSHADERINFOLOGPROC>(SDL_GL_GetProcAddress("glGetShaderInfoLog"));
  const auto delete_shader = reinterpret_cast<PFNGLDELETESHADERPROC>(SDL_GL_GetProcAddress("glDeleteShader"));
  if (!create_shader || !shader_source || !compile_shader || !get_shader || !shader_log || !delete_shader)
    return std::string("OpenGL 2.0 shaders are not available");

  const std::string glsl = gl_profile().glsl_version;
  // The version directive must come before any other code, so it leads the source. The "in"
  // qualifier for a vertex input needs GLSL 1.30 or later, so an older compiler rejects this.
  const std::string source = glsl + "\nin vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
  const GLchar* text = source.c_str();
  const GLuint shader = create_shader(GL_VERTEX_SHADER);
  shader_source(shader, 1, &text, nullptr);
  compile_shader(shader);
  // Starts as a failure, so a query that writes nothing is not taken for success.
  GLint compiled = GL_FALSE;
  get_shader(shader, GL_COMPILE_STATUS, &compiled);
  std::optional<std::string> error;
  if (compiled != GL_TRUE) {
    char log[512] = {};
    shader_log(shader, sizeof log, nullptr, log);
    // Dropping the "#" turns "#version 130" into "OpenGL cannot compile version 130 shaders"; the
    // driver's log follows only if there is one.
    error = "OpenGL cannot compile " + glsl.substr(1) + " shaders" + (log[0] ? std::string(": ") + log : "");
    while (!error->empty() && (error->back() == '\n' || error->back() == ' ')) error->pop_back();
  }
  // Reached after success and failure alike, so the shader object is freed either way.
  delete_shader(shader);
  return error;
}

}  // namespace audimark
