#pragma once

// The 3D canvas with its GPU side: what a host (the application's central
// view area, or a test) calls once per frame with the open model, the view
// to show, the frame's input and the canvas rectangle. It keeps the scene
// uploaded (rebuilt only when the model revision or the hidden walls
// change), uploads the per-element flags when they changed, runs the
// canvas's input handling and renders the picture offscreen. The host then
// paints the picture (`picture_handle`, or `present` into the current
// framebuffer) and the overlay shapes of the returned frame.
//
// Needs the window's OpenGL 4.5 core context current on every call.

#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "src/gpu/point_cloud_gpu.hpp"
#include "src/gpu/view3d_scene.hpp"
#include "src/view3d/canvas3d_frame.hpp"

namespace dorvek {

// 64-bit fingerprint of what the flag texture shows: selection, hidden set,
// hovered element and the highlight revision.
std::uint64_t scene_flags_fingerprint(const View3dState& state,
                                      const std::set<std::int64_t>& selection,
                                      const HiddenSet& hidden);

// Writes the flag byte of every slot when the fingerprint differs from the
// one uploaded last; remembers it in `flags_key`. True when it wrote.
bool upload_scene_flags(View3dState& state, Renderer3d* renderer,
                        const std::set<std::int64_t>& selection, const HiddenSet& hidden);

class Canvas3d {
 public:
  struct Stats {
    std::uint64_t frames = 0;
    std::uint64_t flag_uploads = 0;
    PictureStatus last_status = PictureStatus::NoPicture;
  };

  CanvasFrame frame(View3dState& state, View3d& view, const SceneModel& model,
                    const PlanEdgeCache& plan_edges, const std::set<std::int64_t>& selection,
                    const HiddenSet& hidden, const ScreenRect& canvas,
                    const CanvasFrameInput& input, const CanvasFrameOptions& options = {});

  // Makes the renderer (its programs) and the picture target for a canvas
  // of `size` points before there is a scene to show: the host calls it
  // while the first model loads, so that the first picture of the model
  // does not also pay for them (a large multisampled target takes a
  // software rasteriser hundreds of milliseconds). False without a renderer.
  bool prepare(glm::vec2 size, float pixels_per_point);

  // The picture's texture name (rows bottom-up), 0 before the first picture.
  std::uint64_t picture_handle() const;
  // Copies the picture into a rectangle of the bound draw framebuffer
  // (physical pixels from its lower left). False when there is none.
  bool present(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height);

  Renderer3d* renderer() { return gpu_.renderer.get(); }
  const View3dGpu& gpu() const { return gpu_; }
  View3dGpu& gpu() { return gpu_; }
  const Stats& stats() const { return stats_; }

  // The pointer state of the host's input; one per canvas.
  PointerTracker& pointer() { return pointer_; }

  // The point clouds the next frames draw beside the model; the host keeps
  // them alive until then.
  void set_point_clouds(std::span<const PointCloud> clouds) { clouds_ = clouds; }

 private:
  std::span<const PointCloud> clouds_;
  std::vector<PointCloudDraw> cloud_draws_;
  View3dGpu gpu_;
  PointerTracker pointer_;
  Stats stats_;
};

}  // namespace dorvek
