/*
 * Works out the pixels a clip rectangle is scissored to and, the other way round, a clip rectangle
 * that gives a wanted box. The second function starts from the first, so both rest on the same
 * truncation.
 */
#include "src/ui/toolkit_scissor.hpp"

#include <algorithm>

namespace dorvek {

ScissorBox toolkit_scissor(const ImVec4& clip, const ImDrawData& data) {
  const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
  const int fb_height = static_cast<int>(data.DisplaySize.y * scale.y);
  const ImVec2 min((clip.x - off.x) * scale.x, (clip.y - off.y) * scale.y);
  const ImVec2 max((clip.z - off.x) * scale.x, (clip.w - off.y) * scale.y);
  if (max.x <= min.x || max.y <= min.y) return {};
  return {static_cast<int>(min.x), static_cast<int>(static_cast<float>(fb_height) - max.y),
          static_cast<int>(max.x - min.x), static_cast<int>(max.y - min.y)};
}

bool clip_to_part(ImVec4& clip, const PixelPart& part, const ImDrawData& data) {
  const ScissorBox box = toolkit_scissor(clip, data);
  if (box.width <= 0 || box.height <= 0) return false;
  const int fb_height = static_cast<int>(data.DisplaySize.y * data.FramebufferScale.y);
  // The box with rows from the top.
  const int top = fb_height - (box.y + box.height), bottom = fb_height - box.y;
  const int x0 = std::max(box.x, part.x0), x1 = std::min(box.x + box.width, part.x1);
  const int y0 = std::max(top, part.y0), y1 = std::min(bottom, part.y1);
  if (x1 <= x0 || y1 <= y0) return false;
  const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
  // The quarter and half pixels survive the truncation of both corner and size. For rows 25 to 380
  // of 600 the lower edge is 379.75, which gives y = 220.25, cut to 220, and a height of 355.25,
  // cut to 355.
  clip = {off.x + (static_cast<float>(x0) + 0.25f) / scale.x,
          off.y + (static_cast<float>(y0) - 0.5f) / scale.y,
          off.x + (static_cast<float>(x1) + 0.5f) / scale.x,
          off.y + (static_cast<float>(y1) - 0.25f) / scale.y};
  return true;
}

}  // namespace dorvek
