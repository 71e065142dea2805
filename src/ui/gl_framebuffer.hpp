#pragma once

// Internal to the pictures the interface draws into textures of its own
// (region textures, icon tiles): the framebuffer entry points, which the
// system's OpenGL 1.x header lacks and GLFW's loader provides.

#include <GLFW/glfw3.h>  // with the system's OpenGL 1.x header

#ifndef GL_FRAMEBUFFER
#define GL_FRAMEBUFFER 0x8D40
#endif
#ifndef GL_COLOR_ATTACHMENT0
#define GL_COLOR_ATTACHMENT0 0x8CE0
#endif
#ifndef GL_FRAMEBUFFER_COMPLETE
#define GL_FRAMEBUFFER_COMPLETE 0x8CD5
#endif
#ifndef GL_DRAW_FRAMEBUFFER_BINDING
#define GL_DRAW_FRAMEBUFFER_BINDING 0x8CA6
#endif
#ifndef GL_READ_FRAMEBUFFER_BINDING
#define GL_READ_FRAMEBUFFER_BINDING 0x8CAA
#endif
#ifndef GL_DRAW_FRAMEBUFFER
#define GL_DRAW_FRAMEBUFFER 0x8CA9
#endif
#ifndef GL_READ_FRAMEBUFFER
#define GL_READ_FRAMEBUFFER 0x8CA8
#endif

namespace dorvek::gl_detail {

struct FramebufferCalls {
  void (*gen)(int, unsigned*) = nullptr;
  void (*bind)(unsigned, unsigned) = nullptr;
  void (*texture_2d)(unsigned, unsigned, unsigned, unsigned, int) = nullptr;
  unsigned (*status)(unsigned) = nullptr;

  template <typename F>
  static bool load(F& f, const char* name) {
    f = reinterpret_cast<F>(glfwGetProcAddress(name));
    return f != nullptr;
  }
  bool load_all() {
    return load(gen, "glGenFramebuffers") && load(bind, "glBindFramebuffer") &&
           load(texture_2d, "glFramebufferTexture2D") && load(status, "glCheckFramebufferStatus");
  }
};

// The state a drawing into an own framebuffer changes, put back as found.
struct SavedTargetState {
  GLint draw_fb = 0, read_fb = 0;
  GLfloat clear_colour[4]{};
  GLboolean mask[4]{};
  GLboolean scissor = GL_FALSE;

  SavedTargetState() {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fb);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fb);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_colour);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    scissor = glIsEnabled(GL_SCISSOR_TEST);
  }
  void restore(const FramebufferCalls& gl) const {
    gl.bind(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_fb));
    gl.bind(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_fb));
    glClearColor(clear_colour[0], clear_colour[1], clear_colour[2], clear_colour[3]);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    if (scissor)
      glEnable(GL_SCISSOR_TEST);
    else
      glDisable(GL_SCISSOR_TEST);
  }
};

// Gives `texture` an RGBA8 store of w x h texels, sampled nearest and
// clamped so that it is shown texel for pixel; the texture bound before is
// bound again.
inline void allocate_pixel_texture(GLuint texture, int w, int h) {
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

}  // namespace dorvek::gl_detail
