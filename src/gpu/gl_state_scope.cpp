/*
 * Copies a fixed set of OpenGL state from the current context into members on construction and
 * writes the same values back on destruction. The object's lifetime is therefore the span in which
 * a pass may change that state freely. Both ends act on whichever context is current, so the same
 * one has to be current at each. Each object holds its own copy, so scopes can nest as long as the
 * inner one ends first. State added to one half needs its counterpart in the other, or the change
 * leaks out of the scope.
 */
#include "src/gpu/gl_state_scope.hpp"

namespace dorvek {

namespace {

void set_capability(GLenum capability, GLboolean on) {
  if (on)
    glEnable(capability);
  else
    glDisable(capability);
}

}  // namespace

GlStateScope::GlStateScope() {
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_framebuffer_);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_framebuffer_);
  glGetIntegerv(GL_VIEWPORT, viewport_);
  glGetIntegerv(GL_SCISSOR_BOX, scissor_box_);
  scissor_test_ = glIsEnabled(GL_SCISSOR_TEST);
  depth_test_ = glIsEnabled(GL_DEPTH_TEST);
  stencil_test_ = glIsEnabled(GL_STENCIL_TEST);
  blend_ = glIsEnabled(GL_BLEND);
  cull_face_ = glIsEnabled(GL_CULL_FACE);
  polygon_offset_fill_ = glIsEnabled(GL_POLYGON_OFFSET_FILL);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask_);
  glGetBooleanv(GL_COLOR_WRITEMASK, colour_mask_);
  glGetIntegerv(GL_DEPTH_FUNC, &depth_func_);
  // OpenGL keeps separate stencil settings for front and back faces under different query names.
  // The flag picks the name, so one lambda reads both sets.
  const auto stencil_face = [](StencilFace& f, bool back) {
    glGetIntegerv(back ? GL_STENCIL_BACK_FUNC : GL_STENCIL_FUNC, &f.func);
    glGetIntegerv(back ? GL_STENCIL_BACK_REF : GL_STENCIL_REF, &f.ref);
    glGetIntegerv(back ? GL_STENCIL_BACK_VALUE_MASK : GL_STENCIL_VALUE_MASK, &f.value_mask);
    glGetIntegerv(back ? GL_STENCIL_BACK_WRITEMASK : GL_STENCIL_WRITEMASK, &f.write_mask);
    glGetIntegerv(back ? GL_STENCIL_BACK_FAIL : GL_STENCIL_FAIL, &f.fail);
    glGetIntegerv(back ? GL_STENCIL_BACK_PASS_DEPTH_FAIL : GL_STENCIL_PASS_DEPTH_FAIL,
                  &f.depth_fail);
    glGetIntegerv(back ? GL_STENCIL_BACK_PASS_DEPTH_PASS : GL_STENCIL_PASS_DEPTH_PASS, &f.pass);
  };
  // Element 0 is the front face and element 1 the back; the destructor's loop relies on this
  // order.
  stencil_face(stencil_[0], false);
  stencil_face(stencil_[1], true);
  glGetIntegerv(GL_BLEND_SRC_RGB, &blend_src_rgb_);
  glGetIntegerv(GL_BLEND_DST_RGB, &blend_dst_rgb_);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend_src_alpha_);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &blend_dst_alpha_);
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &blend_equation_rgb_);
  glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blend_equation_alpha_);
  glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &polygon_offset_factor_);
  glGetFloatv(GL_POLYGON_OFFSET_UNITS, &polygon_offset_units_);
  glGetIntegerv(GL_CLIP_ORIGIN, &clip_origin_);
  glGetIntegerv(GL_CLIP_DEPTH_MODE, &clip_depth_mode_);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_colour_);
  glGetDoublev(GL_DEPTH_CLEAR_VALUE, &clear_depth_);
  glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &clear_stencil_);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertex_array_);
  // The 2D texture query answers for the active unit alone. The caller's unit is therefore saved
  // first, unit 0 is selected for the query, and the caller's unit is selected again, so taking
  // the snapshot leaves no trace.
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active_texture_);
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture0_);
  glActiveTexture(static_cast<GLenum>(active_texture_));
  glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &uniform_buffer_);
  // An indexed binding is a buffer name plus the part of the buffer it shows. A buffer bound whole
  // reports start 0 and size 0, which the destructor has to tell apart from a real range.
  for (GLuint i = 0; i < 2; ++i) {
    IndexedBuffer& b = uniform_buffers_[i];
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, i, &b.name);
    glGetInteger64i_v(GL_UNIFORM_BUFFER_START, i, &b.start);
    glGetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, i, &b.size);
  }
}

GlStateScope::~GlStateScope() {
  // Draw and read framebuffers can differ, and binding to GL_FRAMEBUFFER would set both at once,
  // so each target gets its own call.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_framebuffer_));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_framebuffer_));
  glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
  glScissor(scissor_box_[0], scissor_box_[1], scissor_box_[2], scissor_box_[3]);
  set_capability(GL_SCISSOR_TEST, scissor_test_);
  set_capability(GL_DEPTH_TEST, depth_test_);
  set_capability(GL_STENCIL_TEST, stencil_test_);
  set_capability(GL_BLEND, blend_);
  set_capability(GL_CULL_FACE, cull_face_);
  set_capability(GL_POLYGON_OFFSET_FILL, polygon_offset_fill_);
  glDepthMask(depth_mask_);
  glColorMask(colour_mask_[0], colour_mask_[1], colour_mask_[2], colour_mask_[3]);
  glDepthFunc(static_cast<GLenum>(depth_func_));
  for (int i = 0; i < 2; ++i) {
    const StencilFace& f = stencil_[i];
    const GLenum face = i == 0 ? GL_FRONT : GL_BACK;
    glStencilFuncSeparate(face, static_cast<GLenum>(f.func), f.ref,
                          static_cast<GLuint>(f.value_mask));
    glStencilMaskSeparate(face, static_cast<GLuint>(f.write_mask));
    glStencilOpSeparate(face, static_cast<GLenum>(f.fail), static_cast<GLenum>(f.depth_fail),
                        static_cast<GLenum>(f.pass));
  }
  glBlendFuncSeparate(static_cast<GLenum>(blend_src_rgb_), static_cast<GLenum>(blend_dst_rgb_),
                      static_cast<GLenum>(blend_src_alpha_), static_cast<GLenum>(blend_dst_alpha_));
  glBlendEquationSeparate(static_cast<GLenum>(blend_equation_rgb_),
                          static_cast<GLenum>(blend_equation_alpha_));
  glPolygonOffset(polygon_offset_factor_, polygon_offset_units_);
  glClipControl(static_cast<GLenum>(clip_origin_), static_cast<GLenum>(clip_depth_mode_));
  glClearColor(clear_colour_[0], clear_colour_[1], clear_colour_[2], clear_colour_[3]);
  glClearDepth(clear_depth_);
  glClearStencil(clear_stencil_);
  glUseProgram(static_cast<GLuint>(program_));
  glBindVertexArray(static_cast<GLuint>(vertex_array_));
  // Rebinding the texture acts on the active unit, so unit 0 has to be selected first and the
  // caller's unit only afterwards.
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture0_));
  glActiveTexture(static_cast<GLenum>(active_texture_));
  for (GLuint i = 0; i < 2; ++i) {
    const IndexedBuffer& b = uniform_buffers_[i];
    // glBindBufferRange refuses a size of zero for a real buffer. A binding saved as start 256,
    // size 128 goes back as that range, while one saved with size 0 was bound whole and goes back
    // through glBindBufferBase. Name 0 takes that path too and leaves the point unbound.
    if (b.name != 0 && b.size > 0)
      glBindBufferRange(GL_UNIFORM_BUFFER, i, static_cast<GLuint>(b.name),
                        static_cast<GLintptr>(b.start), static_cast<GLsizeiptr>(b.size));
    else
      glBindBufferBase(GL_UNIFORM_BUFFER, i, static_cast<GLuint>(b.name));
  }
  // Binding an indexed point moved the general one too.
  glBindBuffer(GL_UNIFORM_BUFFER, static_cast<GLuint>(uniform_buffer_));
}

}  // namespace dorvek
