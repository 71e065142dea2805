// A command cut to a part of the frame is scissored by the toolkit's
// renderer at exactly the pixels its own box and the part share, at any
// framebuffer scale and with clip rectangles between pixels: a pixel more
// would paint over the kept picture, one fewer would leave a stale line.

#include "src/ui/toolkit_scissor.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

namespace dorvek {
namespace {

ImDrawData display(float scale) {
  ImDrawData data;
  data.DisplayPos = {0, 0};
  data.DisplaySize = {800, 600};
  data.FramebufferScale = {scale, scale};
  return data;
}

TEST(ToolkitScissor, ACommandCutToAPartIsScissoredAtTheirCommonPixels) {
  const std::vector<float> scales = {1, 1.25f, 1.5f, 2};
  const std::vector<ImVec4> clips = {{0, 0, 800, 600},
                                     {10.5f, 20.3f, 300.7f, 500.2f},
                                     {99.9f, 0.1f, 100.9f, 599.9f},
                                     {400, 300, 401, 301}};
  const std::vector<PixelPart> parts = {
      {0, 0, 20, 20}, {13, 25, 380, 611}, {120, 0, 126, 1200}, {500, 370, 503, 380}};
  for (const float scale : scales)
    for (const ImVec4& clip : clips)
      for (const PixelPart& part : parts) {
        SCOPED_TRACE("scale " + std::to_string(scale) + ", clip " + std::to_string(clip.x) + " " +
                     std::to_string(clip.y) + ", part " + std::to_string(part.x0) + " " +
                     std::to_string(part.y0));
        const ImDrawData data = display(scale);
        const int fb_height = static_cast<int>(600 * scale);
        const ScissorBox box = toolkit_scissor(clip, data);
        // The part bottom-up, and what it shares with the command's box.
        const int x0 = std::max(box.x, part.x0), x1 = std::min(box.x + box.width, part.x1);
        const int y0 = std::max(box.y, fb_height - part.y1),
                  y1 = std::min(box.y + box.height, fb_height - part.y0);
        ImVec4 cut = clip;
        const bool left = clip_to_part(cut, part, data);
        ASSERT_EQ(left, x1 > x0 && y1 > y0);
        if (left) {
          EXPECT_EQ(toolkit_scissor(cut, data), (ScissorBox{x0, y0, x1 - x0, y1 - y0}));
        }
      }
}

}  // namespace
}  // namespace dorvek
