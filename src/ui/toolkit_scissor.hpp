#pragma once

// The scissor box the toolkit's OpenGL renderer sets for a command's clip
// rectangle, worked out as it does (truncating, rows bottom-up): whatever
// else draws a command (a copy standing for its quad, a part of a frame
// painted again) cuts it at the very same pixels.

#include <imgui.h>

namespace dorvek {

struct ScissorBox {
  int x = 0, y = 0, width = 0, height = 0;  // framebuffer pixels from the lower left
};

inline ScissorBox toolkit_scissor(const ImVec4& clip, const ImDrawData& data) {
  const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
  const int fb_height = static_cast<int>(data.DisplaySize.y * scale.y);
  const ImVec2 min((clip.x - off.x) * scale.x, (clip.y - off.y) * scale.y);
  const ImVec2 max((clip.z - off.x) * scale.x, (clip.w - off.y) * scale.y);
  if (max.x <= min.x || max.y <= min.y) return {};
  return {static_cast<int>(min.x), static_cast<int>(static_cast<float>(fb_height) - max.y),
          static_cast<int>(max.x - min.x), static_cast<int>(max.y - min.y)};
}

}  // namespace dorvek
