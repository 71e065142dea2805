#pragma once

// The plan view's lines on the GPU: each segment one record, widened on
// screen by the vertex stage into a rectangle with smoothed edges (so the
// upload stays one record a line whatever the zoom), drawn into an offscreen
// picture for a centre, scale and screen density. A frame whose view did
// not change costs only a few comparisons. The plan canvas decides the
// lines and writes the flag bytes (selection, hidden, hover) in the same
// layout as the 3D view's.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "src/gpu/flag_texture.hpp"
#include "src/gpu/renderer3d.hpp"

namespace dorvek {

// One segment, 28 bytes: ends in millimetres relative to the renderer's
// origin, RGBA colour (red in the lowest byte), width in interface points,
// element slot of the flag texture (0 = none).
struct LineIn {
  float a[2];
  float b[2];
  std::uint32_t color;
  float width;
  std::uint32_t slot;
};
static_assert(sizeof(LineIn) == 28);

struct PlanLineView {
  double center_x = 0, center_y = 0;  // model millimetres at the middle of the picture
  double scale = 1;                   // physical pixels per millimetre of the requested picture
  float pixels_per_point = 1;
};

// Lines per vertex buffer: 64,000,000 bytes.
inline constexpr std::uint32_t kLinesPerBatch = 2'000'000;
// The line counts of the buffers `line_count` lines are cut into.
std::vector<std::uint32_t> plan_line_batch_sizes(std::uint64_t line_count);

class PlanLineRenderer {
 public:
  virtual ~PlanLineRenderer() = default;
  // Replaces every line and the flag texture (all flags 0 afterwards). A
  // line that repeats another exactly is kept once.
  virtual void upload(double origin_x, double origin_y, std::span<const LineIn> lines,
                      std::uint32_t highest_slot) = 0;
  // One byte per slot over the whole flag texture, row by row; the next
  // render draws them.
  virtual void write_flags(std::span<const std::uint8_t> flags) = 0;
  // Forgets the cached frame so the next render draws.
  virtual void drop_cached_frame() = 0;
  virtual PictureStatus render(std::uint32_t width, std::uint32_t height,
                               const PlanLineView& view) = 0;
  // The last picture, rows from the top, R G B A; false when there is none.
  virtual bool read_picture(std::vector<unsigned char>& rgba, std::uint32_t& width,
                            std::uint32_t& height) = 0;
  // The picture's texture name (rows bottom-up), 0 when there is none.
  virtual std::uint64_t picture_handle() const = 0;

  struct Stats {
    std::uint64_t uploaded_bytes = 0;  // 32 a line: the record padded to whole GPU loads
    std::vector<std::uint32_t> batch_instances;
    FlagTextureSize flag_size;
    std::uint64_t frames_drawn = 0;
  };
  virtual const Stats& stats() const = 0;
};

// Needs a current OpenGL 4.5 core context; empty with the reason otherwise.
std::unique_ptr<PlanLineRenderer> create_gl_plan_line_renderer(const GpuLimits& limits,
                                                               std::string& error);

}  // namespace dorvek
