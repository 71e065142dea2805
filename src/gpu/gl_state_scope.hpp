#pragma once

// The OpenGL state a pass into one of our own pictures changes and the
// window's painter must find as it left it: the framebuffers, viewport and
// scissor, depth, stencil, blending, colour mask, face culling, polygon
// offset, clip control, clear values, the program, the vertex array, the
// 2D texture of unit 0 and the uniform buffer bindings (the first two
// indexed ones and the general one). Taken when
// the pass begins, put back when the scope ends. Internal to src/gpu; needs
// a current OpenGL 4.5 context.

#include <epoxy/gl.h>

namespace dorvek {

class GlStateScope {
 public:
  GlStateScope();
  ~GlStateScope();
  GlStateScope(const GlStateScope&) = delete;
  GlStateScope& operator=(const GlStateScope&) = delete;

 private:
  struct IndexedBuffer {
    GLint name = 0;
    GLint64 start = 0, size = 0;
  };
  GLint draw_framebuffer_ = 0, read_framebuffer_ = 0;
  GLint viewport_[4] = {}, scissor_box_[4] = {};
  GLboolean scissor_test_ = GL_FALSE, depth_test_ = GL_FALSE, stencil_test_ = GL_FALSE;
  GLboolean blend_ = GL_FALSE, cull_face_ = GL_FALSE, polygon_offset_fill_ = GL_FALSE;
  GLboolean depth_mask_ = GL_TRUE, colour_mask_[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  GLint depth_func_ = GL_LESS;
  struct StencilFace {
    GLint func = GL_ALWAYS, ref = 0, value_mask = 0, write_mask = 0;
    GLint fail = GL_KEEP, depth_fail = GL_KEEP, pass = GL_KEEP;
  };
  StencilFace stencil_[2];  // front and back faces
  GLint blend_src_rgb_ = GL_ONE, blend_dst_rgb_ = GL_ZERO, blend_src_alpha_ = GL_ONE,
        blend_dst_alpha_ = GL_ZERO;
  GLint blend_equation_rgb_ = GL_FUNC_ADD, blend_equation_alpha_ = GL_FUNC_ADD;
  GLfloat polygon_offset_factor_ = 0, polygon_offset_units_ = 0;
  GLint clip_origin_ = GL_LOWER_LEFT, clip_depth_mode_ = GL_NEGATIVE_ONE_TO_ONE;
  GLfloat clear_colour_[4] = {};
  GLdouble clear_depth_ = 1;
  GLint clear_stencil_ = 0;
  GLint program_ = 0, vertex_array_ = 0, active_texture_ = GL_TEXTURE0, texture0_ = 0;
  GLint uniform_buffer_ = 0;
  IndexedBuffer uniform_buffers_[2];
};

}  // namespace dorvek
