#include "src/app/application/view3d_picture.hpp"

#include <chrono>
#include <vector>

#include <epoxy/gl.h>
#include <spdlog/spdlog.h>

#include "src/gpu/view3d_scene.hpp"
#include "src/view3d/slot_flags.hpp"

namespace dorvek {

// Everything that decides the picture: when none of it changed the last
// picture is shown again without rendering or reading anything back.
struct View3dPicture::FrameKey {
  Frame3dParams params;
  std::uint32_t width = 0, height = 0;
  std::uint64_t builds = 0;
  std::uint64_t display_revision = 0;
  std::set<std::int64_t> selection;
  std::size_t hidden = 0;

  bool same_as(const FrameKey& o) const {
    const Frame3dParams& a = params;
    const Frame3dParams& b = o.params;
    return width == o.width && height == o.height && builds == o.builds &&
           display_revision == o.display_revision && selection == o.selection &&
           hidden == o.hidden && a.clip_active == b.clip_active && a.clip == b.clip &&
           a.model_color_override == b.model_color_override && a.view_proj == b.view_proj &&
           a.view_dir == b.view_dir && a.model_opacity == b.model_opacity &&
           a.show_faces == b.show_faces && a.show_edges == b.show_edges &&
           a.style_bits == b.style_bits && a.cap_faces == b.cap_faces;
  }
};

View3dPicture::View3dPicture() : gpu_(std::make_unique<View3dGpu>()) {}

View3dPicture::~View3dPicture() = default;

const std::string& View3dPicture::error() const { return gpu_->error; }

std::uint64_t View3dPicture::scene_builds() const { return gpu_->scene_builds; }

void View3dPicture::release() {
  gpu_->renderer.reset();
  if (texture_) glDeleteTextures(1, &texture_);
  texture_ = 0;
  last_.reset();
}

unsigned View3dPicture::texture_for(View3dState& state, const View3d& view, const SceneModel& model,
                                    const std::set<std::int64_t>& selection,
                                    const std::unordered_set<std::int64_t>& hidden,
                                    std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return 0;
  // A new model brings a new state whose scene key is empty, so the scene
  // is rebuilt for it; the plan-edge cache is built by the scene build.
  if (model_seen_ != &model) last_.reset();
  model_seen_ = &model;
  const auto started = std::chrono::steady_clock::now();
  const PlanEdgeCache no_cached_edges;
  const bool rebuilt = ensure_scene(state, *gpu_, model, no_cached_edges, hidden);
  if (!gpu_->renderer) return 0;

  FrameKey key;
  key.params = view.frame_params(static_cast<float>(width) / static_cast<float>(height));
  key.params.model_color_override = state.model_color_override;
  key.params.model_opacity = state.model_opacity;
  key.width = width;
  key.height = height;
  key.builds = gpu_->scene_builds;
  key.display_revision = state.revision;
  key.selection = selection;
  key.hidden = hidden.size();
  if (!rebuilt && texture_ && last_ && last_->same_as(key)) return texture_;

  const std::unordered_set<std::int64_t> selected(selection.begin(), selection.end());
  gpu_->renderer->write_flags(slot_flags(state,
                                         static_cast<std::uint32_t>(state.element_slots.size() + 1),
                                         selected, hidden, std::nullopt));
  gpu_->renderer->render(width, height, key.params);
  std::vector<unsigned char> rgba;
  std::uint32_t w = 0, h = 0;
  const bool have = gpu_->renderer->read_picture(rgba, w, h);
  // The renderer draws into its own framebuffer with its own masks and
  // tests; the window clears and draws the interface next, on the defaults.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xff);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  if (!have || w == 0 || h == 0) return 0;
  if (!texture_ || w != width_ || h != height_) {
    if (texture_) glDeleteTextures(1, &texture_);
    glCreateTextures(GL_TEXTURE_2D, 1, &texture_);
    glTextureStorage2D(texture_, 1, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    glTextureParameteri(texture_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(texture_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glObjectLabel(GL_TEXTURE, texture_, -1, "dorvek view picture");
    width_ = w;
    height_ = h;
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTextureSubImage2D(texture_, 0, 0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA,
                      GL_UNSIGNED_BYTE, rgba.data());
  ++pictures_;
  last_ = std::make_unique<FrameKey>(std::move(key));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - started)
                      .count();
  // The first picture of a scene build is the slow one worth a line.
  if (rebuilt) spdlog::info("3D picture {}x{}: scene built and drawn in {} ms", w, h, ms);
  return texture_;
}

}  // namespace dorvek
