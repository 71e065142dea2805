#pragma once

// The OpenGL records of the uploaded point clouds and their draws inside
// the 3D pass: one vertex buffer of points and one uniform block per cloud.
// Needs the 3D pass's own uniform block bound at binding 0.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "src/gpu/point_cloud_gpu.hpp"

namespace dorvek {

class GlPointClouds {
 public:
  bool init(std::string& error);
  void release();

  bool has(std::uint64_t points_id, std::uint64_t revision) const;
  // True when the picture must be drawn again.
  bool sync(std::span<const std::uint64_t> kept, std::span<const PointCloudUpload> uploads,
            std::uint64_t max_buffer_size);
  // True when the draws differ from the last ones.
  bool set_draws(std::span<const PointCloudDraw> draws);
  std::size_t uploads() const { return records_.size(); }
  bool empty() const { return draws_.empty(); }

  // Draws the clouds into the bound target (depth test on, blending on).
  void draw_point_cloud_pass(bool clipped, std::uint32_t width, std::uint32_t height,
                             std::uint32_t& draw_calls);

 private:
  struct Record {
    GLuint vertices = 0, uniforms = 0;
    std::uint64_t points_id = 0, revision = 0, count = 0;
  };
  std::vector<Record> records_;
  std::vector<PointCloudDraw> draws_;
  GLuint program_[2] = {};
  GLuint vao_ = 0;
};

}  // namespace dorvek
