#pragma once

// The OpenGL record of the linked models' lines inside the 3D pass: one
// vertex buffer of line ends in scene space, drawn after the model with the
// model's depth, so that a host's wall hides the linked lines behind it as
// it hides its own edges. Needs the 3D pass's own uniform block bound at
// binding 0 (the camera and the section box).

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include <epoxy/gl.h>

#include "src/view3d/canvas_overlay.hpp"

namespace dorvek {

class GlLinkedLines {
 public:
  bool init(std::string& error);
  void release();

  // Replaces the lines (two ends a line) when `key` differs from the last
  // one's; true when the picture must be drawn again. Lines past what one
  // buffer may hold are not drawn, as a device would refuse them.
  bool set(std::uint64_t key, std::span<const std::array<float, 3>> ends, Rgba8 colour,
           std::uint64_t max_buffer_size);
  bool empty() const { return count_ == 0; }

  // Draws the lines into the bound target: depth tested, depth not written.
  void draw_linked_line_pass(bool clipped, std::uint32_t& draw_calls);

 private:
  GLuint program_[2] = {};
  GLuint vao_ = 0, vertices_ = 0;
  std::uint64_t key_ = 0;
  std::uint64_t count_ = 0;  // ends held
  Rgba8 colour_{};
};

}  // namespace dorvek
