#pragma once

// Paints the window's frame and shows it, keeping the window's back buffer
// as the last frame shown where the window system can show a part of it
// (GLX_MESA_copy_sub_buffer: the back buffer is copied to the window, never
// swapped, so it keeps what was painted). A frame that changed only in a
// few rectangles (FrameDamage) is then painted and shown there alone: a
// hover or a status text costs the software rasteriser and the display
// those pixels instead of every pixel of the window again. Elsewhere every
// frame is painted whole and swapped.

#include <memory>

#include <imgui.h>

#include "src/ui/frame_damage.hpp"

struct GLFWwindow;

namespace dorvek {

class FramePicture {
 public:
  FramePicture();
  ~FramePicture();
  FramePicture(const FramePicture&) = delete;
  FramePicture& operator=(const FramePicture&) = delete;

  // Paints `data` (laid out for a framebuffer of width x height pixels) over
  // `backdrop` into `window`'s back buffer and shows it: only within `parts`
  // unless they say the whole frame, or the back buffer does not hold the
  // last frame shown. Changes `data`'s commands. True when it painted parts.
  bool paint(GLFWwindow* window, ImDrawData& data, int width, int height, const FrameParts& parts,
             ImVec4 backdrop);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Off paints every frame whole and swaps it (a measurement's comparison);
// on by default.
void set_frame_picture_enabled(bool enabled);

}  // namespace dorvek
