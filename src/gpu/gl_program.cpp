/*
 * Compiles two shader stages and links them, appending failure logs to `error`. A program name is
 * returned even after a failure, so callers judge success by that text.
 */
#include "src/gpu/gl_program.hpp"

namespace dorvek {

namespace {

GLuint compile(GLenum type, const std::string& src, std::string& error) {
  const GLuint s = glCreateShader(type);
  const char* text = src.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // Longer logs are cut to 2047 characters and the terminator.
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error += log;
  }
  return s;
}

}  // namespace

GLuint link_gl_program(const char* label, const std::string& vertex_source,
                       const std::string& fragment_source, std::string& error) {
  const GLuint v = compile(GL_VERTEX_SHADER, vertex_source, error);
  const GLuint f = compile(GL_FRAGMENT_SHADER, fragment_source, error);
  const GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    error += log;
  }
  // Shaders still attached are only marked for deletion here; they go once the program is deleted.
  glDeleteShader(v);
  glDeleteShader(f);
  glObjectLabel(GL_PROGRAM, p, -1, label);
  return p;
}

}  // namespace dorvek
