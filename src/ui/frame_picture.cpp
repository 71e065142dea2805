#include "src/ui/frame_picture.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "src/ui/gl_framebuffer.hpp"
#include "src/ui/solid_fills.hpp"
#include "src/ui/toolkit_scissor.hpp"

namespace dorvek {
namespace {

using gl_detail::FramebufferCalls;

bool& frame_picture_flag() {
  static bool enabled = true;
  return enabled;
}

// The whole framebuffer pixels a part (display coordinates) touches, within
// the framebuffer.
PixelPart pixel_part(const ImVec4& r, const ImDrawData& data, int width, int height) {
  const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
  return {std::clamp(static_cast<int>(std::floor((r.x - off.x) * scale.x)), 0, width),
          std::clamp(static_cast<int>(std::floor((r.y - off.y) * scale.y)), 0, height),
          std::clamp(static_cast<int>(std::ceil((r.z - off.x) * scale.x)), 0, width),
          std::clamp(static_cast<int>(std::ceil((r.w - off.y) * scale.y)), 0, height)};
}

// Each drawing command of each list becomes one command for each part it
// reaches, cut to that part; one that reaches none goes. The parts are
// disjoint, so each pixel still sees its commands in their order. The
// toolkit's state resets stay where they are.
void clip_to_parts(ImDrawData& data, const std::vector<PixelPart>& parts) {
  ImVector<ImDrawCmd> kept;
  for (int l = 0; l < data.CmdListsCount; ++l) {
    ImDrawList& list = *data.CmdLists[l];
    kept.resize(0);
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback) {
        kept.push_back(cmd);
        continue;
      }
      for (const PixelPart& part : parts) {
        ImDrawCmd cut = cmd;
        if (clip_to_part(cut.ClipRect, part, data)) kept.push_back(cut);
      }
    }
    list.CmdBuffer.swap(kept);
  }
}

}  // namespace

// glXCopySubBufferMESA and what it needs, by address: the GLX header's X
// macros (None, Bool, Status) would clash with names of the files a unit
// build puts beside this one. Named, not in this file's unnamed namespace:
// the picture's state, a member of a class other files see, holds one.
namespace frame_picture_detail {

struct SubBufferCalls {
  void* (*display)() = nullptr;
  unsigned long (*drawable)() = nullptr;
  void (*copy)(void*, unsigned long, int, int, int, int) = nullptr;

  bool load() {
    return gl_detail::FramebufferCalls::load(display, "glXGetCurrentDisplay") &&
           gl_detail::FramebufferCalls::load(drawable, "glXGetCurrentDrawable") &&
           gl_detail::FramebufferCalls::load(copy, "glXCopySubBufferMESA");
  }
};

}  // namespace frame_picture_detail

struct FramePicture::State {
  GLFWwindow* window = nullptr;
  frame_picture_detail::SubBufferCalls glx;
  bool partial = false;       // parts of the back buffer can be shown
  int width = 0, height = 0;  // of the last frame shown
  // The back buffer holds the last frame shown.
  bool holds_frame = false;

  void ready_for(GLFWwindow* w) {
    if (w == window) return;
    *this = State{};
    window = w;
    partial = glfwExtensionSupported("GLX_MESA_copy_sub_buffer") && glx.load();
  }

  // Rows from the top.
  void show(int x0, int y0, int x1, int y1, int height) const {
    glx.copy(glx.display(), glx.drawable(), x0, height - y1, x1 - x0, y1 - y0);
  }
};

FramePicture::FramePicture() : state_(std::make_unique<State>()) {}
FramePicture::~FramePicture() = default;

bool FramePicture::paint(GLFWwindow* window, ImDrawData& data, int width, int height,
                         const FrameParts& parts, ImVec4 backdrop) {
  State& s = *state_;
  s.ready_for(window);
  const bool partial = s.partial && frame_picture_flag() && width > 0 && height > 0;
  glViewport(0, 0, width, height);
  glClearColor(backdrop.x, backdrop.y, backdrop.z, backdrop.w);
  // A frame of another size is swapped: the window system gives the back
  // buffer its new size at a swap, not at a copy of a part.
  const bool resized = width != s.width || height != s.height;
  s.width = width;
  s.height = height;
  if (!partial || resized || parts.whole || !s.holds_frame) {
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    render_interface_frame(data);
    if (partial && resized) {
      // The frame just drawn went into the back buffer of the old size, and
      // this swap shows it at the window's new size, shifted by the change of
      // height. The same frame is drawn again into the buffer the swap
      // resized: a frame that follows with nothing new is not painted, and
      // the shifted picture would stay.
      glfwSwapBuffers(window);
      glClear(GL_COLOR_BUFFER_BIT);
      render_interface_frame(data);
    }
    const bool copy = partial;
    if (copy) {
      s.show(0, 0, width, height, height);
    } else {
      glfwSwapBuffers(window);
    }
    // After a swap the back buffer holds nothing certain.
    s.holds_frame = copy;
    return false;
  }
  std::vector<PixelPart> pixels;
  for (const ImVec4& r : parts.rects) {
    const PixelPart p = pixel_part(r, data, width, height);
    if (p.x1 > p.x0 && p.y1 > p.y0) pixels.push_back(p);
  }
  if (pixels.empty()) return true;
  glEnable(GL_SCISSOR_TEST);
  for (const PixelPart& p : pixels) {
    glScissor(p.x0, height - p.y1, p.x1 - p.x0, p.y1 - p.y0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  clip_to_parts(data, pixels);
  render_interface_frame(data);
  for (const PixelPart& p : pixels) s.show(p.x0, p.y0, p.x1, p.y1, height);
  return true;
}

void set_frame_picture_enabled(bool enabled) { frame_picture_flag() = enabled; }

}  // namespace dorvek
