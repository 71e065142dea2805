/*
 * Cuts large solid-coloured areas out of the toolkit's font-atlas commands and draws them with a
 * one-texel white texture instead, without blending where they are opaque.
 * `render_interface_frame` runs the split just before the OpenGL backend draws the lists. Only the
 * command lists are rewritten; vertices and indices stay put, and the new commands point into
 * them. The command storage and the white texture are kept between calls, so calls must not
 * overlap, and an OpenGL context has to be current.
 */
#include "src/ui/solid_fills.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <GLFW/glfw3.h>  // with the system's OpenGL 1.x header
#include <imgui_impl_opengl3.h>

#include "src/ui/interface_texture.hpp"
#include "src/ui/region_texture.hpp"

namespace dorvek {
namespace {

bool& enabled_flag() {
  static bool enabled = true;
  return enabled;
}

constexpr std::array<std::uint8_t, 4> kWhiteTexel{255, 255, 255, 255};

// One list's commands, rebuilt in place.
class Splitter {
 public:
  // `out` keeps its storage from frame to frame: a frame's commands are
  // rebuilt without allocating.
  Splitter(ImTextureID atlas, ImVec2 white_uv, ImTextureID white, std::vector<ImDrawCmd>& out)
      : atlas_(atlas), white_uv_(white_uv), white_(white), out_(out) {}

  void split(ImDrawList& list) {
    out_.clear();
    split_any_ = false;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      // Callbacks, commands with another texture and those without a whole triangle pass through
      // unchanged and in place, since later commands paint over earlier ones.
      if (cmd.UserCallback || cmd.TextureId != atlas_ || cmd.ElemCount < 3)
        out_.push_back(cmd);
      else
        split(list, cmd);
    }
    // If nothing was cut, the copy equals the original and the list is left alone.
    if (!split_any_) return;
    list.CmdBuffer.resize(static_cast<int>(out_.size()));
    std::ranges::copy(out_, list.CmdBuffer.Data);
  }

 private:
  // A triangle of `cmd` by its first index.
  struct Triangle {
    const ImDrawVert &a, &b, &c;
    // Twice its area.
    float area2() const {
      return std::abs((b.pos.x - a.pos.x) * (c.pos.y - a.pos.y) -
                      (c.pos.x - a.pos.x) * (b.pos.y - a.pos.y));
    }
  };
  Triangle triangle(unsigned int i) const {
    return {vertex_[index_[i]], vertex_[index_[i + 1]], vertex_[index_[i + 2]]};
  }
  // Exact comparison works because the toolkit gives its solid shapes this very coordinate, while
  // glyphs have others.
  bool plain(const ImDrawVert& v) const { return v.uv.x == white_uv_.x && v.uv.y == white_uv_.y; }
  bool plain(const Triangle& t) const { return plain(t.a) && plain(t.b) && plain(t.c); }
  static bool opaque(const ImDrawVert& v) { return (v.col & IM_COL32_A_MASK) == IM_COL32_A_MASK; }
  static bool opaque(const Triangle& t) { return opaque(t.a) && opaque(t.b) && opaque(t.c); }

  void split(const ImDrawList& list, const ImDrawCmd& cmd) {
    index_ = list.IdxBuffer.Data + cmd.IdxOffset;
    vertex_ = list.VtxBuffer.Data + cmd.VtxOffset;
    unsigned int kept = 0;  // the triangles before it are in `out_`
    // Each turn measures one run of plain triangles and cuts it out if it is large enough; a
    // smaller run stays with its neighbours. With 18 indices of which 6 to 11 form a large plain
    // run, the result is [0, 6) on the atlas, [6, 12) on white and [12, 18) on the atlas.
    for (unsigned int i = 0; i < cmd.ElemCount;) {
      const unsigned int run = i;
      float area2 = 0;
      for (; i + 3 <= cmd.ElemCount && plain(triangle(i)); i += 3) area2 += triangle(i).area2();
      // The sum holds doubled areas, hence the factor of 2 on the limit.
      if (area2 >= 2 * kOwnDrawSolidArea) {
        add(cmd, kept, run, atlas_);
        add_plain(cmd, run, i);
        kept = i;
        split_any_ = true;
      }
      // Steps over a triangle that is not plain; otherwise the loop would stay where it is.
      if (i == run) i += 3;
    }
    add(cmd, kept, cmd.ElemCount, atlas_);
  }

  // The plain triangles [from, to): large opaque runs among them are drawn
  // without blending, which gives the same pixels (an opaque colour blended
  // over anything is itself) and spares the rasteriser reading what lies
  // below; over whole tiles it drops what was drawn there before.
  void add_plain(const ImDrawCmd& cmd, unsigned int from, unsigned int to) {
    unsigned int kept = from;
    for (unsigned int i = from; i < to;) {
      const unsigned int run = i;
      float area2 = 0;
      for (; i < to && opaque(triangle(i)); i += 3) area2 += triangle(i).area2();
      if (area2 >= 2 * kOwnDrawSolidArea) {
        add(cmd, kept, run, white_);
        // Blending is switched off for this run alone. The two callbacks have to stay a pair
        // around it, or everything drawn later would lose its transparency.
        add_callback(cmd, disable_blending);
        add(cmd, run, i, white_);
        add_callback(cmd, enable_blending);
        kept = i;
      }
      if (i == run) i += 3;
    }
    add(cmd, kept, to, white_);
  }

  static void disable_blending(const ImDrawList*, const ImDrawCmd*) { glDisable(GL_BLEND); }
  static void enable_blending(const ImDrawList*, const ImDrawCmd*) { glEnable(GL_BLEND); }

  void add(const ImDrawCmd& cmd, unsigned int from, unsigned int to, ImTextureID texture) {
    // Empty ranges are normal, for instance when a run starts at the command's first index.
    if (from >= to) return;
    ImDrawCmd part = cmd;
    // `from` counts from the start of the command, so the command's own offset is added. The clip
    // rectangle and vertex offset come along with the copy.
    part.IdxOffset = cmd.IdxOffset + from;
    part.ElemCount = to - from;
    part.TextureId = texture;
    out_.push_back(part);
  }
  void add_callback(const ImDrawCmd& cmd, ImDrawCallback callback) {
    ImDrawCmd call = cmd;
    call.ElemCount = 0;
    call.UserCallback = callback;
    call.UserCallbackData = nullptr;
    out_.push_back(call);
  }

  ImTextureID atlas_;
  ImVec2 white_uv_;
  ImTextureID white_;
  std::vector<ImDrawCmd>& out_;
  bool split_any_ = false;
  const ImDrawIdx* index_ = nullptr;
  const ImDrawVert* vertex_ = nullptr;
};

}  // namespace

void split_solid_fills(ImDrawData& data, ImTextureID white) {
  const ImFontAtlas& fonts = *ImGui::GetIO().Fonts;
  // Without both texture names there is nothing to compare or to switch to, so the lists stay as
  // they are.
  if (!fonts.TexID || !white) return;
  static std::vector<ImDrawCmd> commands;
  Splitter splitter(fonts.TexID, fonts.TexUvWhitePixel, white, commands);
  for (int i = 0; i < data.CmdListsCount; ++i) splitter.split(*data.CmdLists[i]);
}

void render_interface_frame(ImDrawData& data) {
  copy_frame_textures(data);
  static InterfaceTexture white;
  // With the split switched off, or when the white texture has no name (0), the frame is still
  // drawn, just from the commands as the toolkit made them.
  if (enabled_flag())
    if (const unsigned int name = white.name(1, 1, kWhiteTexel))
      split_solid_fills(data, reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(name)));
  ImGui_ImplOpenGL3_RenderDrawData(&data);
}

void set_solid_fill_split_enabled(bool enabled) { enabled_flag() = enabled; }

}  // namespace dorvek
