#include "src/ui/region_texture.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <imgui_impl_opengl3.h>

#include "src/ui/gl_framebuffer.hpp"
#include "src/ui/shown_texture_changes.hpp"
#include "src/ui/toolkit_scissor.hpp"

namespace dorvek {
namespace {

using gl_detail::FramebufferCalls;

bool& enabled_flag() {
  static bool enabled = true;
  return enabled;
}

// What decides the pixels of a draw command besides its vertices.
struct CommandKey {
  ImVec4 clip;
  ImTextureID texture;
  unsigned vtx_offset, idx_offset, count;
  bool operator==(const CommandKey& o) const {
    return std::memcmp(&clip, &o.clip, sizeof clip) == 0 && texture == o.texture &&
           vtx_offset == o.vtx_offset && idx_offset == o.idx_offset && count == o.count;
  }
};

template <typename T>
bool same_bytes(const std::vector<T>& kept, const ImVector<T>& now) {
  return kept.size() == static_cast<std::size_t>(now.Size) &&
         (kept.empty() || std::memcmp(kept.data(), now.Data, kept.size() * sizeof(T)) == 0);
}

// The triangles of a region, and where and over what they lie.
struct RegionTriangles {
  bool valid = false;
  std::vector<ImDrawVert> vertices;
  std::vector<ImDrawIdx> indices;
  std::vector<CommandKey> commands;
  ImVec2 origin{};
  ImU32 backdrop = 0;

  bool same(const ImDrawList& list, ImVec2 at, ImU32 under) const {
    if (!valid || at.x != origin.x || at.y != origin.y || under != backdrop) return false;
    if (!same_bytes(vertices, list.VtxBuffer) || !same_bytes(indices, list.IdxBuffer)) return false;
    if (commands.size() != static_cast<std::size_t>(list.CmdBuffer.Size)) return false;
    for (int i = 0; i < list.CmdBuffer.Size; ++i) {
      const ImDrawCmd& c = list.CmdBuffer[i];
      if (!(commands[i] ==
            CommandKey{c.ClipRect, c.TextureId, c.VtxOffset, c.IdxOffset, c.ElemCount}))
        return false;
    }
    return true;
  }

  void take(const ImDrawList& list, ImVec2 at, ImU32 under) {
    vertices.assign(list.VtxBuffer.Data, list.VtxBuffer.Data + list.VtxBuffer.Size);
    indices.assign(list.IdxBuffer.Data, list.IdxBuffer.Data + list.IdxBuffer.Size);
    commands.clear();
    for (const ImDrawCmd& c : list.CmdBuffer)
      commands.push_back({c.ClipRect, c.TextureId, c.VtxOffset, c.IdxOffset, c.ElemCount});
    origin = at;
    backdrop = under;
    valid = true;
  }
};

#ifndef GL_COLOR_BUFFER_BIT
#define GL_COLOR_BUFFER_BIT 0x00004000
#endif

// A texture of the frame's size holds the region at the very pixels the
// frame shows it at: its quad is drawn as a copy of those pixels into the
// frame, which costs the rasteriser a fraction of a textured, blended quad.
struct FrameCopy {
  void (*bind)(unsigned, unsigned) = nullptr;
  void (*blit)(int, int, int, int, int, int, int, int, unsigned, unsigned) = nullptr;
  unsigned framebuffer = 0, texture = 0;
  int x = 0, y = 0, width = 0, height = 0;  // in the frame's pixels, rows bottom-up
};

std::vector<const FrameCopy*>& frame_copies() {
  static std::vector<const FrameCopy*> copies;
  return copies;
}

void copy_into_frame(const ImDrawList*, const ImDrawCmd* cmd) {
  const FrameCopy& c = *static_cast<const FrameCopy*>(cmd->UserCallbackData);
  // The copy obeys the scissor, which the renderer sets for each drawn
  // command but not for a callback: cut at the command's clip as its quad
  // would be (a frame painted again in parts clips every command to a part).
  const ImDrawData* data = ImGui::GetDrawData();
  const ScissorBox box = data ? toolkit_scissor(cmd->ClipRect, *data) : ScissorBox{};
  if (box.width <= 0 || box.height <= 0) return;
  glScissor(box.x, box.y, box.width, box.height);
  GLint read = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  c.bind(GL_READ_FRAMEBUFFER, c.framebuffer);
  c.blit(c.x, c.y, c.x + c.width, c.y + c.height, c.x, c.y, c.x + c.width, c.y + c.height,
         GL_COLOR_BUFFER_BIT, GL_NEAREST);
  c.bind(GL_READ_FRAMEBUFFER, static_cast<unsigned>(read));
}

}  // namespace

struct RegionTexture::State {
  TextureFit fit = TextureFit::Region;
  // The context the texture lives in: a new window or offscreen frame (or a
  // renderer set up again) starts a new texture.
  GLFWwindow* context = nullptr;
  void* renderer = nullptr;
  FramebufferCalls gl;
  unsigned framebuffer = 0, texture = 0;
  int width = 0, height = 0;
  int redraws = 0;
  // What the texture shows, and what a frame drew as triangles (the frame
  // by its number).
  RegionTriangles shown, last;
  int last_frame = -1;
  // The copy that stands for the quad of a texture of the frame's size.
  FrameCopy copy;

  bool ready_for(int w, int h) {
    GLFWwindow* current = glfwGetCurrentContext();
    void* backend = ImGui::GetIO().BackendRendererUserData;
    if (current != context || backend != renderer) {
      // The old names belonged to a context that may be gone: forget them.
      const TextureFit kept = fit;
      *this = State{};
      fit = kept;
      context = current;
      renderer = backend;
      if (!context || !renderer || !gl.load_all()) return false;
      gl.gen(1, &framebuffer);
      glGenTextures(1, &texture);
      if (fit == TextureFit::Frame && FramebufferCalls::load(copy.blit, "glBlitFramebuffer")) {
        copy.bind = gl.bind;
        copy.framebuffer = framebuffer;
        copy.texture = texture;
      }
    }
    if (!context || !renderer || !framebuffer || !texture) return false;
    if (w != width || h != height) {
      gl_detail::allocate_pixel_texture(texture, w, h);
      note_shown_texture_change(texture);
      width = w;
      height = h;
      shown.valid = false;
    }
    return true;
  }

  // Draws `list` into the texture with the renderer the frame itself uses,
  // as into a frame showing [at, at + size], with only `cleared` (x, y,
  // width, height in the texture's pixels) cleared first; leaves the OpenGL
  // state as it found it.
  bool draw(ImDrawList& list, ImVec2 at, ImVec2 size, ImU32 under, const GLint (&cleared)[4]) {
    const gl_detail::SavedTargetState saved;
    gl.bind(GL_FRAMEBUFFER, framebuffer);
    gl.texture_2d(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = gl.status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
      note_shown_texture_change(texture);
      const ImVec4 c = ImGui::ColorConvertU32ToFloat4(under);
      glEnable(GL_SCISSOR_TEST);
      glScissor(cleared[0], cleared[1], cleared[2], cleared[3]);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glClearColor(c.x, c.y, c.z, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      // The backdrop is opaque and stays so: the quad is then shown as is,
      // never blended a second time.
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
      ImDrawList* lists[] = {&list};
      ImDrawData data;
      data.Valid = true;
      data.CmdLists = lists;
      data.CmdListsCount = 1;
      data.TotalIdxCount = list.IdxBuffer.Size;
      data.TotalVtxCount = list.VtxBuffer.Size;
      data.DisplayPos = at;
      data.DisplaySize = size;
      data.FramebufferScale = ImGui::GetIO().DisplayFramebufferScale;
      ImGui_ImplOpenGL3_RenderDrawData(&data);
    }
    saved.restore(gl);
    return complete;
  }
};

RegionTexture::RegionTexture(TextureFit fit) : state_(std::make_unique<State>()) {
  state_->fit = fit;
  if (fit == TextureFit::Frame) frame_copies().push_back(&state_->copy);
}
RegionTexture::~RegionTexture() { std::erase(frame_copies(), &state_->copy); }

void copy_frame_textures(ImDrawData& data) {
  for (int i = 0; i < data.CmdListsCount; ++i)
    for (ImDrawCmd& cmd : data.CmdLists[i]->CmdBuffer) {
      if (cmd.UserCallback || cmd.ElemCount != 6) continue;
      for (const FrameCopy* copy : frame_copies())
        if (copy->blit && copy->width > 0 &&
            cmd.TextureId ==
                reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(copy->texture))) {
          cmd.UserCallback = copy_into_frame;
          cmd.UserCallbackData = const_cast<FrameCopy*>(copy);
        }
    }
}

int RegionTexture::redraws() const { return state_->redraws; }

void RegionTexture::forget() { state_->shown.valid = false; }

void set_region_textures_enabled(bool enabled) { enabled_flag() = enabled; }

void RegionTexture::replace(ImDrawList& region, ImDrawList& target, ImVec2 min, ImVec2 max,
                            ImU32 backdrop) {
  if (!enabled_flag() || !ImGui::GetIO().BackendRendererUserData) return;
  // The texture is cleared to the backdrop: one that lets the frame below
  // show through cannot stand in for it.
  if ((backdrop & IM_COL32_A_MASK) != IM_COL32_A_MASK) return;
  // Only the part the child's triangles may cover: its scrollbars are
  // drawn over the parent, under where the quad goes, and must stay seen.
  ImVec4 used{max.x, max.y, min.x, min.y};
  for (const ImDrawCmd& c : region.CmdBuffer) {
    if (c.UserCallback) return;
    if (c.ElemCount == 0) continue;
    used = {std::min(used.x, c.ClipRect.x), std::min(used.y, c.ClipRect.y),
            std::max(used.z, c.ClipRect.z), std::max(used.w, c.ClipRect.w)};
  }
  State& s = *state_;
  const bool whole = s.fit == TextureFit::Frame;
  const ImVec2 frame_at = ImGui::GetMainViewport()->Pos;
  const ImVec2 frame_size = ImGui::GetIO().DisplaySize;
  if (whole)
    used = {std::max(used.x, frame_at.x), std::max(used.y, frame_at.y),
            std::min(used.z, frame_at.x + frame_size.x),
            std::min(used.w, frame_at.y + frame_size.y)};
  min = {std::max(min.x, used.x), std::max(min.y, used.y)};
  max = {std::min(max.x, used.z), std::min(max.y, used.w)};
  if (max.x <= min.x || max.y <= min.y) return;
  // Whole pixels, so that each texel lands on one screen pixel.
  const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
  if (scale.x <= 0 || scale.y <= 0) return;
  const ImVec2 at{std::floor(min.x * scale.x) / scale.x, std::floor(min.y * scale.y) / scale.y};
  const int w = static_cast<int>(std::ceil(max.x * scale.x) - std::floor(min.x * scale.x));
  const int h = static_cast<int>(std::ceil(max.y * scale.y) - std::floor(min.y * scale.y));
  // The texture's own size, and where in it the region lies (its rows run
  // bottom-up, as the frame's do).
  const int tw = whole ? static_cast<int>(frame_size.x * scale.x) : w;
  const int th = whole ? static_cast<int>(frame_size.y * scale.y) : h;
  const int left = whole ? static_cast<int>(std::floor((at.x - frame_at.x) * scale.x)) : 0;
  const int top = whole ? static_cast<int>(std::floor((at.y - frame_at.y) * scale.y)) : 0;
  if (w <= 0 || h <= 0 || tw > 8192 || th > 8192 || left + w > tw || top + h > th) return;
  s.copy.width = 0;
  if (!s.ready_for(tw, th)) return;
  const ImVec2 size{w / scale.x, h / scale.y};
  if (!s.shown.same(region, at, backdrop)) {
    // A region that changed in this frame may change again in the next (a
    // caret, a drag, a window's first frames): drawn into the texture for one
    // frame it would cost more than its triangles. It is drawn as triangles
    // until it stays as the frame just before drew it (not one further back:
    // a window opened again shows its first frame once more).
    const int frame = ImGui::GetFrameCount();
    if (s.last_frame != frame - 1 || !s.last.same(region, at, backdrop)) {
      s.last.take(region, at, backdrop);
      s.last_frame = frame;
      return;
    }
    const GLint cleared[4] = {left, th - top - h, w, h};
    const bool drawn = whole ? s.draw(region, frame_at, frame_size, backdrop, cleared)
                             : s.draw(region, at, size, backdrop, cleared);
    std::swap(s.shown, s.last);
    s.last.valid = false;
    s.shown.valid = drawn;
    if (!drawn) return;
    ++s.redraws;
  }
  // The child's own triangles are no longer needed: an empty list is left
  // out of the frame.
  region.CmdBuffer.resize(1);
  region.CmdBuffer[0].ElemCount = 0;
  region.CmdBuffer[0].IdxOffset = 0;
  region.CmdBuffer[0].VtxOffset = 0;
  region.IdxBuffer.resize(0);
  region.VtxBuffer.resize(0);
  region._VtxCurrentIdx = 0;
  region._CmdHeader.VtxOffset = 0;
  region._VtxWritePtr = region.VtxBuffer.Data;
  region._IdxWritePtr = region.IdxBuffer.Data;
  // A window's own list, emptied, holds no clip rectangle worth keeping:
  // the quad is clipped to itself alone.
  const bool own = &target == &region;
  const ImVec2 end{at.x + size.x, at.y + size.y};
  if (own) target.PushClipRect(at, end, false);
  // The render target's rows run bottom-up.
  const float u0 = static_cast<float>(left) / tw, u1 = static_cast<float>(left + w) / tw;
  const float v0 = static_cast<float>(th - top) / th, v1 = static_cast<float>(th - top - h) / th;
  target.AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(s.texture)), at, end,
                  {u0, v0}, {u1, v1});
  if (own) target.PopClipRect();
  // Only a quad that no other clip rectangle cuts is the copy of its
  // rectangle.
  if (whole && own) {
    s.copy.x = left;
    s.copy.y = th - top - h;
    s.copy.width = w;
    s.copy.height = h;
  }
}

}  // namespace dorvek
