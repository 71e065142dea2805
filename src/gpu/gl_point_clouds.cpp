/*
 * Keeps GPU records of uploaded point clouds and draws them as instanced triangles, one instance a
 * point. Uploads and draws arrive separately: sync settles which records exist, set_draws stores
 * what to show, and the pass joins the two by points id. Both setters report a change, on which
 * the 3D renderer drops its cached picture. init must succeed before the pass runs, as it makes
 * the programs and the vertex layout.
 */
#include "src/gpu/gl_point_clouds.hpp"

#include <algorithm>
#include <cstring>

#include "src/gpu/gl_program.hpp"
#include "src/gpu/gl_shaders.hpp"

namespace dorvek {

namespace {

struct PointBlock {
  float cloud_to_scene[16];
  float point[4];
  float mode[4];
};
static_assert(sizeof(PointBlock) == 96);

void free_record(GLuint& b) {
  if (b) glDeleteBuffers(1, &b);
  b = 0;
}

}  // namespace

bool GlPointClouds::init(std::string& error) {
  using S = gl_shaders::Stage;
  // Both variants are linked before the check, so one failure reports the messages of both. Text
  // already in `error` would also count as failure.
  for (int clipped = 0; clipped < 2; ++clipped)
    program_[clipped] =
        link_gl_program("dorvek points", gl_shaders::source(S::PointVertex, clipped),
                        gl_shaders::source(S::PointFragment, clipped), error);
  if (!error.empty()) return false;
  glCreateVertexArrays(1, &vao_);
  glObjectLabel(GL_VERTEX_ARRAY, vao_, -1, "dorvek point layout");
  glEnableVertexArrayAttrib(vao_, 0);
  glVertexArrayAttribFormat(vao_, 0, 3, GL_FLOAT, GL_FALSE, 0);
  glVertexArrayAttribBinding(vao_, 0, 0);
  glEnableVertexArrayAttrib(vao_, 1);
  // The colour follows the 12 bytes of position; normalised, a byte of 255 reads as 1.0.
  glVertexArrayAttribFormat(vao_, 1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 12);
  glVertexArrayAttribBinding(vao_, 1, 0);
  // Binding 0 advances once an instance, so the six vertices of an instance read the same point.
  glVertexArrayBindingDivisor(vao_, 0, 1);
  return true;
}

void GlPointClouds::release() {
  for (Record& r : records_) {
    free_record(r.vertices);
    free_record(r.uniforms);
  }
  records_.clear();
  for (GLuint& p : program_)
    if (p) glDeleteProgram(p), p = 0;
  if (vao_) glDeleteVertexArrays(1, &vao_);
  vao_ = 0;
}

bool GlPointClouds::has(std::uint64_t points_id, std::uint64_t revision) const {
  return std::any_of(records_.begin(), records_.end(), [&](const Record& r) {
    return r.points_id == points_id && r.revision == revision;
  });
}

// An upload replaces the record of its id even when that id is in `kept`. With records A and B, A
// kept and A uploaded, both old records go and A is made anew.
bool GlPointClouds::sync(std::span<const std::uint64_t> kept,
                         std::span<const PointCloudUpload> uploads, std::uint64_t max_buffer_size) {
  const std::size_t before = records_.size();
  std::erase_if(records_, [&](Record& r) {
    const bool keep = std::find(kept.begin(), kept.end(), r.points_id) != kept.end() &&
                      std::none_of(uploads.begin(), uploads.end(), [&](const PointCloudUpload& u) {
                        return u.points_id == r.points_id;
                      });
    if (!keep) {
      // A Record does not own its buffers, so they are deleted here before erase_if drops it.
      free_record(r.vertices);
      free_record(r.uniforms);
    }
    return !keep;
  });
  // Uploads skipped below count too, since an older record of that id may just have gone.
  const bool changed = !uploads.empty() || records_.size() != before;
  for (const PointCloudUpload& u : uploads) {
    const std::uint64_t bytes = u.points.size() * sizeof(CloudPoint);
    // Too large for one buffer: not drawn, as a device would refuse it.
    if (u.points.empty() || bytes > max_buffer_size) continue;
    Record r{0, 0, u.points_id, u.revision, u.points.size()};
    glCreateBuffers(1, &r.vertices);
    glNamedBufferStorage(r.vertices, static_cast<GLsizeiptr>(bytes), u.points.data(), 0);
    glObjectLabel(GL_BUFFER, r.vertices, -1, "dorvek point cloud");
    glCreateBuffers(1, &r.uniforms);
    // Dynamic storage, unlike the points above, because the pass rewrites this block before
    // drawing.
    glNamedBufferStorage(r.uniforms, sizeof(PointBlock), nullptr, GL_DYNAMIC_STORAGE_BIT);
    glObjectLabel(GL_BUFFER, r.uniforms, -1, "dorvek point uniform");
    records_.push_back(r);
  }
  return changed;
}

bool GlPointClouds::set_draws(std::span<const PointCloudDraw> draws) {
  // Comparing both ends also catches a list that only grew or shrank.
  if (std::equal(draws.begin(), draws.end(), draws_.begin(), draws_.end())) return false;
  draws_.assign(draws.begin(), draws.end());
  return true;
}

// Leaves its own program, vertex array and last depth mask set; the caller sets what it needs
// afterwards.
void GlPointClouds::draw_point_cloud_pass(bool clipped, std::uint32_t width, std::uint32_t height,
                                          std::uint32_t& draw_calls) {
  if (draws_.empty()) return;
  glUseProgram(program_[clipped ? 1 : 0]);
  glBindVertexArray(vao_);
  for (const PointCloudDraw& d : draws_) {
    const auto r = std::find_if(records_.begin(), records_.end(),
                                [&](const Record& rec) { return rec.points_id == d.key; });
    if (r == records_.end()) continue;
    PointBlock block{};
    std::memcpy(block.cloud_to_scene, d.cloud_to_scene.data(), 64);
    block.point[0] = d.point_size;
    block.point[1] = std::clamp(d.opacity, 0.0f, 1.0f);
    block.point[2] = d.z_min;
    block.point[3] = d.z_max;
    block.mode[0] = d.color_mode;
    block.mode[1] = static_cast<float>(width);
    block.mode[2] = static_cast<float>(height);
    glNamedBufferSubData(r->uniforms, 0, sizeof block, &block);
    // Opaque clouds hide what lies behind them; translucent ones do not.
    glDepthMask(d.opacity >= 1.0f ? GL_TRUE : GL_FALSE);
    glBindBufferBase(GL_UNIFORM_BUFFER, 2, r->uniforms);
    glBindVertexBuffer(0, r->vertices, 0, sizeof(CloudPoint));
    // Two triangles a point: 1000 points make 1000 instances and 6000 vertices.
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(r->count));
    ++draw_calls;
  }
}

}  // namespace dorvek
