#pragma once

// The 3D view's renderer, independent of the graphics API: it holds the
// uploaded scene (`MeshBuffers`), the per-slot flag texture and an offscreen
// picture, and draws one frame of faces, edges, section-box caps and clear
// faces into it. `create_gl_renderer3d` makes the OpenGL 4.5 back end; a
// Vulkan or Direct3D back end would implement the same interface.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "src/gpu/picture_target.hpp"
#include "src/gpu/point_cloud_gpu.hpp"
#include "src/view3d/canvas_overlay.hpp"
#include "src/view3d/scene3d.hpp"
#include "src/view3d/view3d.hpp"

namespace dorvek {

// The device limits the buffers respect. The defaults are what every
// desktop driver offers; tests lower them to exercise the split paths.
struct GpuLimits {
  std::uint64_t max_buffer_size = 256ull << 20;
  std::uint32_t max_texture_dimension_2d = 4096;
};

enum class PictureStatus : std::uint8_t {
  Current = 0,    // same picture texture as before
  Recreated = 1,  // the picture was created anew (size change)
  NoPicture = 2,
};

struct MeshBufferStats {
  std::uint64_t uploaded_bytes = 0;
  std::uint32_t packed_batches = 0;
  std::uint32_t split_batches = 0;
  std::uint32_t static_batches = 0;  // meshes placed once, baked into scene space
  // Meshes the upload left out because an index or range lay outside the
  // scene's arrays (the scene build already drops such meshes).
  std::uint32_t upload_errors = 0;
  std::uint32_t draw_calls = 0;  // of the last drawn frame
  std::uint64_t frames_drawn = 0;
  // Of the last picture: its samples per pixel and size.
  std::uint32_t picture_samples = 0;
  PictureSize picture_size;
  // The last picture asked for is drawn in slices and not whole yet: the
  // next `render` of the same picture draws its next slice. Until it is
  // whole, a multisampled picture is not shown: the picture shown is the
  // last whole one (of either target).
  bool picture_pending = false;
  std::uint32_t picture_slices = 0;  // slices drawn of the last picture so far
};

class Renderer3d {
 public:
  virtual ~Renderer3d() = default;
  // Replaces every buffer and the flag texture (all flags 0 afterwards).
  virtual void upload(const Scene3d& scene) = 0;
  // One byte per slot, index = slot; entries past the slot count are ignored.
  virtual void write_flags(std::span<const std::uint8_t> flags) = 0;
  // Draws into the offscreen picture of the given size (physical pixels,
  // made smaller where the device or the request's budget demands it);
  // skips the GPU work when nothing that affects the picture changed. The
  // picture is multisampled (4 samples) unless the request asks otherwise.
  // With the request's `slice_ms`, draws the next slice of a picture not yet
  // whole (see `MeshBufferStats::picture_pending`).
  virtual PictureStatus render(std::uint32_t width, std::uint32_t height,
                               const Frame3dParams& params, const PictureRequest& request) = 0;
  PictureStatus render(std::uint32_t width, std::uint32_t height, const Frame3dParams& params) {
    return render(width, height, params, PictureRequest{});
  }
  // Makes the picture target `render` would draw a picture of this size into
  // and clears rows `part` of `parts` of it (samples, depth and the resolved
  // picture), drawing nothing: a host spreads the first touch of a large
  // multisampled target over several frames this way, since a software
  // rasteriser pays for its memory when it is first written. The next
  // `render` draws the whole picture anew.
  virtual void prepare_picture(std::uint32_t width, std::uint32_t height,
                               const PictureRequest& request, std::uint32_t part,
                               std::uint32_t parts) = 0;
  // The last picture, rows from the top, R G B A; false when there is none.
  virtual bool read_picture(std::vector<unsigned char>& rgba, std::uint32_t& width,
                            std::uint32_t& height) = 0;
  virtual MeshBufferStats stats() const = 0;
  // The back end's own handle of the picture (for OpenGL the texture name,
  // rows bottom-up), 0 when there is none: what a GUI paints as an image.
  virtual std::uint64_t picture_handle() const = 0;
  // Copies the picture, scaled, into the rectangle (x, y from the lower left,
  // physical pixels) of the framebuffer currently bound for drawing. False
  // when there is no picture.
  virtual bool present(std::int32_t x, std::int32_t y, std::uint32_t width,
                       std::uint32_t height) = 0;

  // Point clouds (point_cloud_gpu.hpp). True when the cloud's points are
  // uploaded under this revision.
  virtual bool has_point_cloud(std::uint64_t points_id, std::uint64_t revision) const = 0;
  // Drops the uploads of clouds not kept and those re-uploaded, then uploads
  // the new ones; a cloud larger than one buffer may hold is left out.
  virtual void sync_point_clouds(std::span<const std::uint64_t> kept,
                                 std::span<const PointCloudUpload> uploads) = 0;
  // The clouds the next frames draw, in order.
  virtual void set_point_cloud_draws(std::span<const PointCloudDraw> draws) = 0;
  virtual std::size_t point_cloud_uploads() const = 0;

  // The linked models' lines (scene space, two ends a line), drawn in
  // `colour` after the model and hidden where its faces lie in front of
  // them. `key` names the content: the same key keeps the upload. A back
  // end without them draws none.
  virtual void set_linked_lines(std::uint64_t /*key*/,
                                std::span<const std::array<float, 3>> /*ends*/, Rgba8 /*colour*/) {}
};

// Needs a current OpenGL 4.5 core context; empty with the reason otherwise.
std::unique_ptr<Renderer3d> create_gl_renderer3d(const GpuLimits& limits, std::string& error);

}  // namespace dorvek
