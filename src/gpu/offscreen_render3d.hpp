#pragma once

// Renders a model the way the 3D canvas does (scene build, upload, flags,
// frame parameters from the view) into an offscreen picture and hands the
// pixels back. For the render tests, the benchmarks and the corpus sweeps;
// no user-facing option leads here.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "src/gpu/headless_gl.hpp"
#include "src/gpu/renderer3d.hpp"
#include "src/view3d/scene3d.hpp"
#include "src/view3d/scene_input.hpp"
#include "src/view3d/view3d.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

struct Picture3d {
  std::uint32_t width = 0, height = 0;
  std::vector<unsigned char> rgba;  // rows from the top

  const unsigned char* at(std::uint32_t x, std::uint32_t y) const {
    return &rgba[(std::size_t{y} * width + x) * 4];
  }
  bool is_white(std::uint32_t x, std::uint32_t y) const {
    const unsigned char* p = at(x, y);
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
  }
};

struct OffscreenScene {
  std::unique_ptr<HeadlessGlContext> context;
  std::unique_ptr<Renderer3d> renderer;
  SceneModel model;
  View3dState state;
  Scene3d scene;  // kept for the tests; the canvas drops it after upload

  OffscreenScene() = default;
  OffscreenScene(OffscreenScene&&) = default;
  OffscreenScene& operator=(OffscreenScene&&) = default;
  // Releases the renderer's GL objects in its own context.
  ~OffscreenScene();

  // A context, a renderer and the model's scene built and uploaded; empty
  // with the reason when no GL 4.5 context is to be had.
  static std::optional<OffscreenScene> create(SceneModel model, std::string& error,
                                              const GpuLimits& limits = {});

  // Uploads `scene` again (after a test rebuilt it).
  void upload();
  void set_flags(const std::unordered_set<std::int64_t>& selection,
                 const std::unordered_set<std::int64_t>& hidden,
                 std::optional<std::int64_t> hovered = std::nullopt);
  Picture3d render(const View3d& view, std::uint32_t width, std::uint32_t height);
};

}  // namespace dorvek
