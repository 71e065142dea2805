#include "src/ui/interface_warm_up.hpp"

#include <cmath>

#include <imgui.h>

#include "src/ui/icon_tiles.hpp"
#include "src/ui/region_texture.hpp"
#include "src/ui/solid_fills.hpp"

namespace dorvek {
namespace {

constexpr ImU32 kBackdrop = IM_COL32(255, 255, 255, 255);

void add_shapes(ImDrawList& list) {
  list.AddRectFilled(ImVec2(0, 0), ImVec2(8, 8), IM_COL32(128, 128, 128, 128));
  list.AddText(ImVec2(0, 0), IM_COL32(0, 0, 0, 255), "Aa");
}

}  // namespace

void draw_interface_warm_up_shapes() {
  ImDrawList& foreground = *ImGui::GetForegroundDrawList();
  add_shapes(foreground);
  // Plain shapes large enough to be drawn from a white texel of their own,
  // blended and opaque (drawn without blending).
  const float side = std::ceil(std::sqrt(kOwnDrawSolidArea));
  foreground.AddRectFilled(ImVec2(0, 0), ImVec2(side, side), IM_COL32(128, 128, 128, 128));
  foreground.AddRectFilled(ImVec2(0, 0), ImVec2(side, side), kBackdrop);
  // A region as the ribbon band is: text, shapes and a pictogram's tile
  // (drawn into the tile texture first), the whole drawn into a texture of
  // its own. The sizes are no powers of two, as real regions' are not: the
  // rasteriser's code differs by that too.
  const ImVec2 size(37, 23);
  ImDrawList region(ImGui::GetDrawListSharedData());
  region._ResetForNewFrame();
  region.PushClipRect(ImVec2(0, 0), size);
  region.PushTextureID(ImGui::GetIO().Fonts->TexID);
  region.AddRectFilled(ImVec2(0, 0), size, kBackdrop);
  add_shapes(region);
  paint_icon_tile(region, ImVec2(18, 4), ImVec2(33, 19), Icon::Select, IM_COL32(0, 0, 0, 255),
                  kBackdrop);
  // Its texture and framebuffer die with the context; one pair for the
  // process.
  static RegionTexture texture;
  texture.replace(region, foreground, ImVec2(0, 0), size, kBackdrop);
}

}  // namespace dorvek
