#include "src/ui/dotted_row.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "src/ui/interface_texture.hpp"

namespace dorvek {
namespace {

constexpr float kDashStep = 3.5f, kDashLength = 1.5f;
// Two dashes to each 7 px, in two rows.
constexpr int kPeriod = 7, kRows = 2;
// What a toolkit line one pixel thick along a pixel edge covers of each
// pixel of a period (it lies half a pixel right of its ends): the first dash
// covers pixels 0 and 1, the second pixel 4, and half of each of the two
// rows the edge parts.
constexpr std::array<std::uint8_t, kPeriod> kCoverage{128, 128, 0, 0, 128, 0, 0};
constexpr float kDotsBottomV = 1;

bool& enabled_flag() {
  static bool enabled = true;
  return enabled;
}

// White texels whose alpha is the coverage: the vertex colour gives the ink,
// and the blend over the row is the lines' own.
constexpr std::array<std::uint8_t, kPeriod* kRows* 4> kTexels = [] {
  std::array<std::uint8_t, kPeriod * kRows * 4> texels{};
  for (int row = 0; row < kRows; ++row)
    for (int x = 0; x < kPeriod; ++x) {
      const std::size_t at = static_cast<std::size_t>((row * kPeriod + x) * 4);
      texels[at] = texels[at + 1] = texels[at + 2] = 255;
      texels[at + 3] = kCoverage[static_cast<std::size_t>(x)];
    }
  return texels;
}();

// 0 where the renderer has no texture to give.
unsigned int pattern() {
  static InterfaceTexture texture;
  return texture.name(kPeriod, kRows, kTexels);
}

void paint_with_shapes(ImDrawList& draw, ImVec2 min, ImVec2 max, ImU32 fill, ImU32 dots) {
  draw.AddRectFilled(min, max, fill);
  for (float x = min.x; x < max.x; x += kDashStep)
    draw.AddLine({x, max.y - 0.5f}, {std::min(x + kDashLength, max.x), max.y - 0.5f}, dots);
}

// A grown fill keeps the clip rectangle of its first row.
bool same_clip(const ImVec4& clip, const ImDrawList& draw) {
  const ImVec2 min = draw.GetClipRectMin(), max = draw.GetClipRectMax();
  return clip.x == min.x && clip.y == min.y && clip.z == max.x && clip.w == max.y;
}

}  // namespace

void set_dotted_row_texture_enabled(bool enabled) { enabled_flag() = enabled; }

void DottedRows::paint(ImDrawList& draw, ImVec2 min, ImVec2 max, ImU32 fill, ImU32 dots) {
  const bool continues = list_ == &draw && frame_ == ImGui::GetFrameCount() &&
                         done_vertices_ == draw.VtxBuffer.Size && min_.x == min.x &&
                         max_.x == max.x && max_.y == min.y && fill_ == fill &&
                         same_clip(clip_, draw);
  done_vertices_ = -1;
  if (!(min.x < max.x)) {
    list_ = nullptr;
    return;
  }
  const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
  if (!enabled_flag() || scale.x != 1 || scale.y != 1 || pattern() == 0) {
    list_ = nullptr;
    paint_with_shapes(draw, min, max, fill, dots);
    return;
  }
  if (continues) {
    // The fill's bottom corners come down to this row's bottom, and the last
    // leader keeps only its upper half (vertices 2 and 3 are a quad's bottom).
    for (const int corner : {2, 3}) {
      draw.VtxBuffer[fill_vertex_ + corner].pos.y = max.y;
      draw.VtxBuffer[dots_vertex_ + corner].pos.y = min.y;
      draw.VtxBuffer[dots_vertex_ + corner].uv.y = kDotsBottomV / 2;
    }
  } else {
    list_ = &draw;
    frame_ = ImGui::GetFrameCount();
    min_ = min;
    fill_ = fill;
    clip_ = {draw.GetClipRectMin().x, draw.GetClipRectMin().y, draw.GetClipRectMax().x,
             draw.GetClipRectMax().y};
    // A plain shape of the font atlas's, as the toolkit's own fills are: a
    // column's fill is large enough to be drawn opaque without blending
    // (solid_fills.hpp). Within the atlas's command, no command of its own.
    draw.PushTextureID(ImGui::GetIO().Fonts->TexID);
    fill_vertex_ = draw.VtxBuffer.Size;
    draw.PrimReserve(6, 4);
    draw.PrimRect(min, max, fill);
    draw.PopTextureID();
  }
  max_ = max;
  draw.PushTextureID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(pattern())));
  draw.PrimReserve(6, 4);
  // Texel 0 of the dashes starts at min.x: the pixel there is the first
  // dash's.
  dots_vertex_ = draw.VtxBuffer.Size - 4;
  draw.PrimRectUV({min.x, max.y - 1}, {max.x, max.y + 1}, {0, 0},
                  {(max.x - min.x) / kPeriod, kDotsBottomV}, dots);
  draw.PopTextureID();
}

void DottedRows::row_done() {
  if (list_) done_vertices_ = list_->VtxBuffer.Size;
}

}  // namespace dorvek
