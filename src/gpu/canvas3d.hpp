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

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "src/gpu/point_cloud_gpu.hpp"
#include "src/gpu/view3d_scene.hpp"
#include "src/view3d/canvas3d_frame.hpp"
#include "src/view3d/linked_edges.hpp"

namespace dorvek {

// 64-bit fingerprint of what the flag texture shows: selection, hidden set,
// hovered element and the highlight revision.
std::uint64_t scene_flags_fingerprint(const View3dState& state,
                                      const std::set<std::int64_t>& selection,
                                      const HiddenSet& hidden);

// Writes the flag byte of every slot when the fingerprint differs from the
// one uploaded last; remembers it in `flags_key`. True when it wrote.
bool refresh_element_flags(View3dState& state, Renderer3d* renderer,
                           const std::set<std::int64_t>& selection, const HiddenSet& hidden);

class Canvas3d {
 public:
  // A frame draws at most about this long of a large model's picture; the
  // rest comes in the next frames (see `PictureRequest::slice_ms`), so the
  // window answers while a software rasteriser draws millions of triangles.
  static constexpr double kPictureSliceMs = 60;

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
  // of `size` points before there is a scene to show, and draws a made-up
  // scene through every pass a model's first picture uses: the host runs it
  // while the first model loads, so that the first picture of the model
  // does not also pay for them (a software rasteriser compiles its shader
  // variants at the first draw of each pass, and a large target takes it
  // tens of milliseconds where it is first written). Each call does one
  // piece (the programs, one pass, a band of the target's rows), so that no
  // frame of the loading window stalls for the whole; `Pending` asks for
  // another call. A new size starts again from the small passes. `Failed`
  // without a renderer.
  //
  // `Ready` is ready for the first picture, which is single-sampled (a
  // quarter of the multisampled picture's work, and its target a quarter of
  // the memory to write beside the load); the frames after it write the
  // multisampled target a band a frame and ask for the next frame, then
  // draw multisampled as at rest. `Waiting` while the process's
  // shader warm-up still compiles the same variants on its own thread: a
  // step now would compile them again in the host's frame, and the warm-up
  // wakes the host when it ends.
  enum class Preparation : std::uint8_t { Ready, Pending, Failed, Waiting };
  Preparation prepare_step(glm::vec2 size, float pixels_per_point);
  // All the pieces at once, the multisampled target's too (tests, tools
  // without a frame loop). False without a renderer.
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
  static std::pair<std::uint32_t, std::uint32_t> picture_of(glm::vec2 size, float pixels_per_point);
  Preparation next_preparation_step(glm::vec2 size, float pixels_per_point);
  void start_multisampled_bands(std::pair<std::uint32_t, std::uint32_t> picture);
  // One band of the multisampled target of the prepared size; false when
  // none was left.
  bool prepare_multisampled_band();
  bool prepare_multisampled_band_pending() const {
    return multisampled_bands_left_ && *multisampled_bands_left_ > 0;
  }

  std::span<const PointCloud> clouds_;
  std::vector<PointCloudDraw> cloud_draws_;
  // The linked lines last handed to the renderer: of which edge set (held,
  // so that a later set cannot take its address), in the scene of which
  // origin, under which key.
  std::shared_ptr<const LinkedEdges> linked_source_;
  std::array<double, 3> linked_origin_{};
  std::uint64_t linked_key_ = 0;
  View3dGpu gpu_;
  PointerTracker pointer_;
  Stats stats_;
  // The preparation under way: the picture size and the next pass.
  std::pair<std::uint32_t, std::uint32_t> preparing_for_{0, 0};
  std::size_t next_warm_up_pass_ = 0;
  // The multisampled target's bands still to write after the first picture
  // (none before the preparation's first part is done), of how many.
  std::optional<std::uint32_t> multisampled_bands_left_;
  std::uint32_t multisampled_bands_of_ = 0;
  bool first_prepared_picture_shown_ = false;
  // A host asked for a preparation since the last frame.
  bool preparation_requested_ = false;
};

}  // namespace dorvek
