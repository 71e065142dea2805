/*
 * Keeps the lines in one immutable vertex buffer and draws them with one of two programs, plain or
 * clipped. init has to succeed before a draw, set replaces the buffer when the key or colour
 * changes, and count_ decides whether the pass draws at all. The GL context must be current for
 * all of this.
 */
#include "src/gpu/gl_linked_lines.hpp"

#include "src/gpu/gl_program.hpp"
#include "src/gpu/gl_shaders.hpp"

namespace dorvek {

bool GlLinkedLines::init(std::string& error) {
  using S = gl_shaders::Stage;
  for (int clipped = 0; clipped < 2; ++clipped)
    program_[clipped] =
        link_gl_program("dorvek linked lines", gl_shaders::source(S::LinkedLineVertex, clipped),
                        gl_shaders::source(S::LinkedLineFragment, clipped), error);
  // Both links report into the same string, so it must be empty on entry, or init fails even when
  // they succeed.
  if (!error.empty()) return false;
  glCreateVertexArrays(1, &vao_);
  glObjectLabel(GL_VERTEX_ARRAY, vao_, -1, "dorvek linked line layout");
  glEnableVertexArrayAttrib(vao_, 0);
  glVertexArrayAttribFormat(vao_, 0, 3, GL_FLOAT, GL_FALSE, 0);
  glVertexArrayAttribBinding(vao_, 0, 0);
  return true;
}

void GlLinkedLines::release() {
  if (vertices_) glDeleteBuffers(1, &vertices_);
  vertices_ = 0;
  count_ = 0;
  for (GLuint& p : program_)
    if (p) glDeleteProgram(p), p = 0;
  if (vao_) glDeleteVertexArrays(1, &vao_);
  vao_ = 0;
}

bool GlLinkedLines::set(std::uint64_t key, std::span<const std::array<float, 3>> ends, Rgba8 colour,
                        std::uint64_t max_buffer_size) {
  // The ends themselves are not compared, so new ends need a new key.
  if (key == key_ && colour == colour_) return false;
  key_ = key;
  colour_ = colour;
  if (vertices_) glDeleteBuffers(1, &vertices_);
  vertices_ = 0;
  count_ = 0;
  const std::uint64_t bytes = ends.size_bytes();
  // True even with nothing to upload, because the old lines are gone and the picture must lose
  // them.
  if (ends.size() < 2 || bytes > max_buffer_size) return true;
  glCreateBuffers(1, &vertices_);
  glNamedBufferStorage(vertices_, static_cast<GLsizeiptr>(bytes), ends.data(), 0);
  glObjectLabel(GL_BUFFER, vertices_, -1, "dorvek linked lines");
  // An unpaired last end is left out: 5 ends give a count of 4, two lines.
  count_ = ends.size() / 2 * 2;
  return true;
}

void GlLinkedLines::draw_linked_line_pass(bool clipped, std::uint32_t& draw_calls) {
  if (count_ == 0) return;
  const GLuint program = program_[clipped ? 1 : 0];
  glUseProgram(program);
  glProgramUniform4f(program, 0, colour_.r / 255.0f, colour_.g / 255.0f, colour_.b / 255.0f,
                     colour_.a / 255.0f);
  glBindVertexArray(vao_);
  glBindVertexBuffer(0, vertices_, 0, sizeof(std::array<float, 3>));
  glEnable(GL_DEPTH_TEST);
  // Lines on a host face (a linked wall where the host's wall stands) stay
  // seen, as the host's own edges on its faces do.
  glDepthFunc(GL_LEQUAL);
  // The mask is still off on return, so whatever next writes or clears depth must turn it on.
  glDepthMask(GL_FALSE);
  glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(count_));
  ++draw_calls;
}

}  // namespace dorvek
