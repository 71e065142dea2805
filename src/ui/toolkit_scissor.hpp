#pragma once

// The scissor box the toolkit's OpenGL renderer sets for a command's clip
// rectangle, worked out as it does (truncating, rows bottom-up): whatever
// else draws a command (a copy standing for its quad, a part of a frame
// painted again) cuts it at the very same pixels.

#include <imgui.h>

namespace dorvek {

struct ScissorBox {
  int x = 0, y = 0, width = 0, height = 0;  // framebuffer pixels from the lower left
  friend bool operator==(const ScissorBox&, const ScissorBox&) = default;
};

// Empty (zero width) where the renderer skips the command.
ScissorBox toolkit_scissor(const ImVec4& clip, const ImDrawData& data);

// A part of the framebuffer in pixels, rows from the top.
struct PixelPart {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Makes `clip` the clip rectangle for which the renderer sets the box of
// `clip` cut to `part`; false when nothing of it is left. The rectangle is
// placed between pixels so that the renderer's truncation lands on the very
// pixels wanted at any framebuffer scale.
bool clip_to_part(ImVec4& clip, const PixelPart& part, const ImDrawData& data);

}  // namespace dorvek
