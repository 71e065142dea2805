#include "src/ui/icon_tiles.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include <imgui_impl_opengl3.h>

#include "src/ui/gl_framebuffer.hpp"
#include "src/ui/shown_texture_changes.hpp"

namespace dorvek {
namespace {

constexpr int kAtlasSide = 1024;
// Room around the pictogram's box for the anti-aliased edges of strokes
// that touch it.
constexpr float kMargin = 2;

bool& enabled_flag() {
  static bool enabled = true;
  return enabled;
}

// Everything that decides a tile's pixels. The box and the pixel phase are
// kept in thousandths of a pixel: a box placed half a pixel off rasterises
// differently, so it gets a tile of its own.
struct TileKey {
  int icon;
  ImU32 ink, backdrop;
  int width_mpx, height_mpx, phase_x_mpx, phase_y_mpx, scale_milli;
  bool operator==(const TileKey&) const = default;
};

struct TileKeyHash {
  std::size_t operator()(const TileKey& k) const {
    std::uint64_t h = 1469598103934665603ull;
    for (const std::uint64_t v :
         {std::uint64_t(k.icon), std::uint64_t(k.ink), std::uint64_t(k.backdrop),
          std::uint64_t(k.width_mpx), std::uint64_t(k.height_mpx), std::uint64_t(k.phase_x_mpx),
          std::uint64_t(k.phase_y_mpx), std::uint64_t(k.scale_milli)})
      h = (h ^ v) * 1099511628211ull;
    return static_cast<std::size_t>(h);
  }
};

struct Tile {
  int x = 0, y = 0;  // texels from the atlas's top-left corner
};

int milli(float v) { return static_cast<int>(std::lround(v * 1000)); }

struct Atlas {
  GLFWwindow* context = nullptr;
  void* renderer = nullptr;
  gl_detail::FramebufferCalls gl;
  unsigned framebuffer = 0, texture = 0;
  bool usable = false;
  // Shelf packing: tiles fill rows left to right, a new row under the tallest.
  int shelf_x = 0, shelf_y = 0, shelf_height = 0;
  bool full = false;
  int drawn = 0;
  std::unordered_map<TileKey, Tile, TileKeyHash> tiles;

  // True when the atlas belongs to the current context and renderer; a new
  // window or offscreen frame starts a new one.
  bool ready() {
    GLFWwindow* current = glfwGetCurrentContext();
    void* backend = ImGui::GetIO().BackendRendererUserData;
    if (current == context && backend == renderer) return usable;
    // The old names belonged to a context that may be gone: forget them.
    *this = Atlas{};
    context = current;
    renderer = backend;
    if (!context || !renderer || !gl.load_all()) return false;
    gl.gen(1, &framebuffer);
    glGenTextures(1, &texture);
    gl_detail::allocate_pixel_texture(texture, kAtlasSide, kAtlasSide);
    note_shown_texture_change(texture);
    usable = framebuffer != 0 && texture != 0;
    return usable;
  }

  std::optional<Tile> place(int w, int h) {
    if (full || w > kAtlasSide || h > kAtlasSide) return std::nullopt;
    if (shelf_x + w > kAtlasSide) {
      shelf_y += shelf_height;
      shelf_x = 0;
      shelf_height = 0;
    }
    if (shelf_y + h > kAtlasSide) {
      full = true;
      return std::nullopt;
    }
    const Tile tile{shelf_x, shelf_y};
    shelf_x += w;
    shelf_height = std::max(shelf_height, h);
    return tile;
  }

  // Draws the pictogram's triangles over the backdrop into the tile's
  // texels: the same triangles at the same place within the pixel grid as
  // on the screen, so the texels are the pixels the screen would get.
  bool draw(const Tile& tile, ImVec2 at, ImVec2 size, ImVec2 min, ImVec2 max, Icon icon, ImU32 ink,
            ImU32 backdrop, ImVec2 scale) {
    ImDrawList list(ImGui::GetDrawListSharedData());
    list._ResetForNewFrame();
    list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    list.PushClipRect(at, {at.x + size.x, at.y + size.y});
    list.AddRectFilled(at, {at.x + size.x, at.y + size.y}, backdrop | IM_COL32_A_MASK);
    paint_icon(list, min, max, icon, ink);

    const gl_detail::SavedTargetState saved;
    gl.bind(GL_FRAMEBUFFER, framebuffer);
    gl.texture_2d(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = gl.status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
      note_shown_texture_change(texture);
      ImDrawList* lists[] = {&list};
      ImDrawData data;
      data.Valid = true;
      data.CmdLists = lists;
      data.CmdListsCount = 1;
      data.TotalIdxCount = list.IdxBuffer.Size;
      data.TotalVtxCount = list.VtxBuffer.Size;
      // The whole atlas is the display, placed so that the tile's corner
      // lands on its texels; the clip rectangle keeps the neighbours.
      data.DisplayPos = {at.x - tile.x / scale.x, at.y - tile.y / scale.y};
      data.DisplaySize = {kAtlasSide / scale.x, kAtlasSide / scale.y};
      data.FramebufferScale = scale;
      ImGui_ImplOpenGL3_RenderDrawData(&data);
    }
    saved.restore(gl);
    return complete;
  }
};

Atlas& atlas() {
  static Atlas a;
  return a;
}

}  // namespace

void set_icon_tiles_enabled(bool enabled) { enabled_flag() = enabled; }

int icon_tiles_drawn() { return atlas().drawn; }

void forget_icon_tiles() {
  Atlas& a = atlas();
  a.tiles.clear();
  a.shelf_x = a.shelf_y = a.shelf_height = 0;
  a.full = false;
  a.drawn = 0;
}

void paint_icon_tile(ImDrawList& draw, ImVec2 min, ImVec2 max, Icon icon, ImU32 ink,
                     ImU32 backdrop) {
  const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
  Atlas& a = atlas();
  if (!enabled_flag() || !ImGui::GetIO().BackendRendererUserData || scale.x <= 0 || scale.y <= 0 ||
      !a.ready()) {
    paint_icon(draw, min, max, icon, ink);
    return;
  }
  // The tile starts on the pixel under the widened box's corner; where in
  // that pixel the box begins is its phase.
  const float px = (min.x - kMargin) * scale.x, py = (min.y - kMargin) * scale.y;
  const float ox = std::floor(px), oy = std::floor(py);
  const int w = static_cast<int>(std::ceil((max.x + kMargin) * scale.x - ox));
  const int h = static_cast<int>(std::ceil((max.y + kMargin) * scale.y - oy));
  const ImVec2 at{ox / scale.x, oy / scale.y};
  const ImVec2 size{w / scale.x, h / scale.y};
  const TileKey key{static_cast<int>(icon),
                    ink | 0u,
                    backdrop,
                    milli((max.x - min.x) * scale.x),
                    milli((max.y - min.y) * scale.y),
                    milli(px - ox),
                    milli(py - oy),
                    milli(scale.x)};
  auto found = a.tiles.find(key);
  if (found == a.tiles.end()) {
    const std::optional<Tile> tile = a.place(w, h);
    if (!tile || !a.draw(*tile, at, size, min, max, icon, ink, backdrop, scale)) {
      paint_icon(draw, min, max, icon, ink);
      return;
    }
    ++a.drawn;
    found = a.tiles.emplace(key, *tile).first;
  }
  const Tile& tile = found->second;
  constexpr float side = kAtlasSide;
  // The render target's rows run bottom-up.
  draw.AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(a.texture)), at,
                {at.x + size.x, at.y + size.y}, {tile.x / side, 1 - tile.y / side},
                {(tile.x + w) / side, 1 - (tile.y + h) / side});
}

}  // namespace dorvek
