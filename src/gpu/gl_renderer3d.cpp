// The OpenGL 4.5 core back end of `Renderer3d` (direct state access,
// libepoxy as the loader). Depth runs from 0 at the near plane to 1 at the
// far plane (glClipControl), as the view's matrices are built.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <variant>

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include "src/gpu/drawn_region.hpp"
#include "src/gpu/flag_texture.hpp"
#include "src/gpu/gl_linked_lines.hpp"
#include "src/gpu/gl_picture_target.hpp"
#include "src/gpu/gl_point_clouds.hpp"
#include "src/gpu/gl_program.hpp"
#include "src/gpu/gl_shaders.hpp"
#include "src/gpu/gl_state_scope.hpp"
#include "src/gpu/mesh_batches.hpp"
#include "src/gpu/renderer3d.hpp"
#include "src/ui/shown_texture_changes.hpp"
#include "src/view3d/section_box.hpp"

namespace dorvek {

namespace {

enum class DrawMode { Opaque, Edges, Clear, CutCount };

GLuint make_buffer(const char* label, const void* data, std::size_t bytes,
                   std::uint64_t& uploaded) {
  GLuint b = 0;
  glCreateBuffers(1, &b);
  glNamedBufferStorage(b, static_cast<GLsizeiptr>(std::max<std::size_t>(bytes, 4)),
                       bytes ? data : nullptr, GL_DYNAMIC_STORAGE_BIT);
  glObjectLabel(GL_BUFFER, b, -1, label);
  uploaded += bytes;
  return b;
}

void free_buffer(GLuint& b) {
  if (b) glDeleteBuffers(1, &b);
  b = 0;
}

struct PackedBatch {
  GLuint vertices = 0, instances = 0, indices = 0, edges = 0;
  std::vector<DrawRange> ranges;
};

struct SplitPiece {
  GLuint vertices = 0, indices = 0;
  std::uint32_t count = 0;
};

struct InstanceChunk {
  GLuint buffer = 0;
  std::uint32_t count = 0;
};

struct SplitBatch {
  std::vector<SplitPiece> faces, clear, edges;
  std::vector<InstanceChunk> chunks;
  bool solid = false;
};

struct StaticBatch {
  GLuint vertices = 0, indices = 0, edges = 0;
  Span32 opaque, solid, clear;
  std::uint32_t edge_count = 0;
};

using Batch = std::variant<PackedBatch, SplitBatch, StaticBatch>;

GLuint program(const char* label, gl_shaders::Stage vs, gl_shaders::Stage fs, bool clipped,
               std::string& error) {
  return link_gl_program(label, gl_shaders::source(vs, clipped), gl_shaders::source(fs, clipped),
                         error);
}

struct UniformBlock {
  float view_proj[16];
  float clip[16];
  float light[4];
  float highlight[4];
  float options[4];
  float model_color[4];
};
static_assert(sizeof(UniformBlock) == 192);

struct CapBlock {
  float plane[4];
  float corners[4][4];
};
static_assert(sizeof(CapBlock) == 80);

constexpr std::uint64_t kAllWork = std::numeric_limits<std::uint64_t>::max();

// Which part of a picture's draws one slice makes. Every draw of the
// picture, in the order the passes make them, takes its place on one line
// of work (its indices, placement after placement); a slice draws what
// lies in [from, to) of that line, a draw cut where it crosses an end, at a
// whole primitive. Slices that share their ends draw every primitive once,
// in the order a whole picture draws them (an instanced draw makes all of
// one placement before the next: see-through faces blend in that order),
// so the finished picture is the whole one's.
struct SliceWindow {
  std::uint64_t from = 0, to = kAllWork;
  std::uint64_t seen = 0;  // the work of the draws met so far

  // A part of a draw: indices [first, first + count) at the placements
  // [first_instance, first_instance + instances) of the draw's own.
  struct Part {
    std::uint32_t first = 0, count = 0, first_instance = 0, instances = 0;
  };
  // Of the next draw, of `count` indices (`per` to a primitive) placed
  // `instances` times (at least once): the parts this slice draws, handed
  // to `draw` in order (at most three: the rest of a placement begun, whole
  // placements, the start of one).
  template <class Draw>
  void take(std::uint32_t count, std::uint32_t instances, std::uint32_t per, Draw&& draw) {
    const std::uint64_t placements = std::max<std::uint32_t>(instances, 1);
    const std::uint64_t at = seen, work = std::uint64_t{count} * placements;
    seen += work;
    if (count == 0 || to <= at || from >= at + work) return;
    // Where a point of the line falls: the placement, and the index in it
    // at a primitive's start.
    const auto place = [&](std::uint64_t point) -> std::pair<std::uint64_t, std::uint32_t> {
      if (point <= at) return {0, 0};
      const std::uint64_t offset = point - at;
      if (offset >= work) return {placements, 0};
      const auto index = static_cast<std::uint32_t>(offset % count);
      return {offset / count, index / per * per};
    };
    auto [j0, i0] = place(from);
    const auto [j1, i1] = place(to);
    const auto part = [&](std::uint32_t first, std::uint32_t n, std::uint64_t j, std::uint64_t m) {
      if (n > 0 && m > 0)
        draw(Part{first, n, static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(m)});
    };
    if (j0 == j1) return part(i0, i1 - i0, j0, 1);
    if (i0 > 0) part(i0, count - i0, j0++, 1);
    part(0, count, j0, j1 - j0);
    if (j1 < placements) part(0, i1, j1, 1);
  }
  // A step drawn whole or not at all (the section box's caps, a cloud, the
  // linked lines): drawn by the slice its place falls in.
  bool take_whole() {
    const std::uint64_t at = seen++;
    return from <= at && at < to;
  }
  bool whole_picture_done() const { return to >= seen; }
};

// Everything that decides the picture, compared by value (a NaN never
// matches, so it forces a redraw).
struct FrameKey {
  Frame3dParams params;
  std::uint32_t width = 0, height = 0;
  bool single = false;
  bool equals(const FrameKey& o) const {
    const Frame3dParams &a = params, &b = o.params;
    const bool clip_same = (a.clip_active != 1 && b.clip_active != 1) ||
                           (a.clip_active == 1 && b.clip_active == 1 && a.clip == b.clip);
    const bool colour_same =
        ((a.model_color_override & 1) == 0 && (b.model_color_override & 1) == 0) ||
        ((a.model_color_override & 1) && (b.model_color_override & 1) &&
         (a.model_color_override >> 8) == (b.model_color_override >> 8));
    return width == o.width && height == o.height && single == o.single &&
           a.cap_faces == b.cap_faces && a.show_faces == b.show_faces &&
           a.show_edges == b.show_edges && a.style_bits == b.style_bits &&
           a.model_opacity == b.model_opacity && a.view_proj == b.view_proj &&
           a.view_dir == b.view_dir && clip_same && colour_same;
  }
};

class GlRenderer3d final : public Renderer3d {
 public:
  explicit GlRenderer3d(const GpuLimits& limits) : limits_(limits) {}
  ~GlRenderer3d() override { release(); }

  bool init(std::string& error) {
    GLint tex = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &tex);
    limits_.max_texture_dimension_2d =
        std::min<std::uint32_t>(limits_.max_texture_dimension_2d, std::max(tex, 1));
    GLint max_samples = 1;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    sample_count_ = static_cast<std::uint32_t>(std::clamp(max_samples, 1, 4));
    if (!create_mesh_pipelines(error) || !points_.init(error) || !linked_lines_.init(error))
      return false;
    glCreateVertexArrays(1, &vao_);
    glObjectLabel(GL_VERTEX_ARRAY, vao_, -1, "dorvek mesh layout");
    // Buffer 0: VertexIn (28 bytes) per vertex; buffer 1: Instance (52 bytes) per instance.
    const auto attrib = [&](GLuint loc, GLuint binding, GLint size, GLenum type, GLboolean norm,
                            GLuint offset) {
      glEnableVertexArrayAttrib(vao_, loc);
      if (type == GL_UNSIGNED_INT)
        glVertexArrayAttribIFormat(vao_, loc, size, type, offset);
      else
        glVertexArrayAttribFormat(vao_, loc, size, type, norm, offset);
      glVertexArrayAttribBinding(vao_, loc, binding);
    };
    attrib(0, 0, 3, GL_FLOAT, GL_FALSE, 0);
    attrib(1, 0, 3, GL_FLOAT, GL_FALSE, 12);
    attrib(2, 0, 4, GL_UNSIGNED_BYTE, GL_TRUE, 24);
    attrib(3, 1, 3, GL_FLOAT, GL_FALSE, 0);
    attrib(4, 1, 3, GL_FLOAT, GL_FALSE, 12);
    attrib(5, 1, 3, GL_FLOAT, GL_FALSE, 24);
    attrib(6, 1, 3, GL_FLOAT, GL_FALSE, 36);
    attrib(7, 1, 1, GL_UNSIGNED_INT, GL_FALSE, 48);
    glVertexArrayBindingDivisor(vao_, 1, 1);
    // Baked vertices (StaticVertexIn, 32 bytes) feed the same programs: the
    // placement attributes 3 to 6 stay disabled and read the identity
    // placement as constant values (set before each static draw), the slot
    // comes from the vertex.
    glCreateVertexArrays(1, &static_vao_);
    glObjectLabel(GL_VERTEX_ARRAY, static_vao_, -1, "dorvek static layout");
    for (const GLuint loc : {0u, 1u, 2u, 7u}) {
      glEnableVertexArrayAttrib(static_vao_, loc);
      glVertexArrayAttribBinding(static_vao_, loc, 0);
    }
    glVertexArrayAttribFormat(static_vao_, 0, 3, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribFormat(static_vao_, 1, 3, GL_FLOAT, GL_FALSE, 12);
    glVertexArrayAttribFormat(static_vao_, 2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 24);
    glVertexArrayAttribIFormat(static_vao_, 7, 1, GL_UNSIGNED_INT, 28);
    glCreateVertexArrays(1, &empty_vao_);
    std::uint64_t ignored = 0;
    uniforms_ = make_buffer("dorvek mesh", nullptr, sizeof(UniformBlock), ignored);
    caps_ = make_buffer("dorvek caps", nullptr, sizeof(CapBlock) * 6, ignored);
    create_flags(0);
    return true;
  }

  void upload(const Scene3d& scene) override {
    release_batches();
    stats_ = {};
    const BatchPlans plans = plan_mesh_batches(scene, BatchCapacity::of(limits_));
    stats_.upload_errors = plans.errors;
    std::uint64_t& up = stats_.uploaded_bytes;
    for (const BatchPlan& plan : plans.batches) {
      if (const auto* p = std::get_if<PackedPlan>(&plan)) {
        PackedBatch b;
        b.vertices = make_buffer("dorvek vertices", scene.vertices.data() + p->vertices.start,
                                 p->vertices.size() * sizeof(VertexIn), up);
        b.instances = make_buffer("dorvek instances", scene.instances.data() + p->instances.start,
                                  p->instances.size() * sizeof(Instance), up);
        if (!p->indices.empty())
          b.indices = make_buffer("dorvek indices", scene.indices.data() + p->indices.start,
                                  p->indices.size() * 4, up);
        if (!p->edges.empty())
          b.edges = make_buffer("dorvek edges", scene.edges.data() + p->edges.start,
                                p->edges.size() * 4, up);
        b.ranges = p->ranges;
        batches_.emplace_back(std::move(b));
        ++stats_.packed_batches;
      } else if (const auto* sp = std::get_if<StaticPlan>(&plan)) {
        const StaticBatchData baked = bake_static_batch(scene, *sp);
        StaticBatch b;
        b.vertices = make_buffer("dorvek static vertices", baked.vertices.data(),
                                 baked.vertices.size() * sizeof(StaticVertexIn), up);
        if (!baked.indices.empty())
          b.indices = make_buffer("dorvek static indices", baked.indices.data(),
                                  baked.indices.size() * 4, up);
        if (!baked.edges.empty())
          b.edges =
              make_buffer("dorvek static edges", baked.edges.data(), baked.edges.size() * 4, up);
        b.opaque = sp->opaque();
        b.solid = sp->solid();
        b.clear = sp->clear();
        b.edge_count = sp->edge_count;
        batches_.emplace_back(b);
        ++stats_.static_batches;
      } else {
        const auto& s = std::get<SplitPlan>(plan);
        SplitBatch b;
        b.solid = s.solid;
        for (const Span32& chunk : s.instance_chunks)
          b.chunks.push_back(
              {make_buffer("dorvek split instances", scene.instances.data() + chunk.start,
                           chunk.size() * sizeof(Instance), up),
               chunk.size()});
        const auto pieces = [&](const std::vector<SplitPiecePlan>& plans_in,
                                std::vector<SplitPiece>& out) {
          std::vector<VertexIn> staged;
          for (const SplitPiecePlan& piece : plans_in) {
            staged.clear();
            for (const std::uint32_t v : piece.scene_vertices) staged.push_back(scene.vertices[v]);
            out.push_back({make_buffer("dorvek split vertices", staged.data(),
                                       staged.size() * sizeof(VertexIn), up),
                           make_buffer("dorvek split indices", piece.indices.data(),
                                       piece.indices.size() * 4, up),
                           static_cast<std::uint32_t>(piece.indices.size())});
          }
        };
        pieces(s.faces, b.faces);
        pieces(s.clear, b.clear);
        pieces(s.edges, b.edges);
        batches_.emplace_back(std::move(b));
        ++stats_.split_batches;
      }
    }
    bounds_ = placed_bounds(scene);
    create_flags(scene.slot_count);
    cached_.reset();
  }

  void write_flags(std::span<const std::uint8_t> flags) override {
    if (!flags_) return;
    std::vector<std::uint8_t> texels(std::size_t{flags_width_} * flags_height_, 0);
    const std::size_t n = std::min(flags.size(), texels.size());
    std::copy_n(flags.begin(), n, texels.begin());
    texels[0] = 0;  // slot 0 is no element
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTextureSubImage2D(flags_, 0, 0, 0, flags_width_, flags_height_, GL_RED_INTEGER,
                        GL_UNSIGNED_BYTE, texels.data());
    cached_.reset();
  }

  using Renderer3d::render;
  PictureStatus render(std::uint32_t width, std::uint32_t height, const Frame3dParams& params,
                       const PictureRequest& request) override {
    const PictureSize size = picture_target_size(
        width, height, request.size_mode, request.pixel_budget, limits_.max_texture_dimension_2d);
    PictureTarget& target = request.single_sample ? single_ : main_;
    const bool switched = current_ != &target;
    const bool changed = target.ensure(size, request.single_sample ? 1 : sample_count_);
    current_ = &target;
    stats_.picture_samples = target.samples;
    stats_.picture_size = size;
    FrameKey key{params, size.width, size.height, request.single_sample};
    const PictureTarget* const shown_before = shown_;
    if (!changed && !switched && cached_ && cached_->equals(key)) {
      if (!stats_.picture_pending) return PictureStatus::Current;
    } else {
      cached_ = key;
      next_work_ = 0;
      stats_.picture_slices = 0;
      // A target made anew holds no picture to keep showing meanwhile.
      if (changed && shown_ == &target) shown_ = nullptr;
    }
    draw_slice(params, request);
    // Another texture than last frame's: the GUI must take the new one.
    return shown_ != shown_before || (changed && shown_ == &target) ? PictureStatus::Recreated
                                                                    : PictureStatus::Current;
  }

  void prepare_picture(std::uint32_t width, std::uint32_t height, const PictureRequest& request,
                       std::uint32_t part, std::uint32_t parts) override {
    const PictureSize size = picture_target_size(
        width, height, request.size_mode, request.pixel_budget, limits_.max_texture_dimension_2d);
    PictureTarget& target = request.single_sample ? single_ : main_;
    if (target.ensure(size, request.single_sample ? 1 : sample_count_) && current_ == &target)
      cached_.reset();
    if (parts == 0 || part >= parts) return;
    note_shown_texture_change();
    const auto rows = static_cast<std::uint64_t>(size.height);
    const auto first = static_cast<GLint>(rows * part / parts);
    const auto last = static_cast<GLint>(rows * (part + 1) / parts);
    const GlStateScope painter_state;
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, first, static_cast<GLsizei>(size.width), last - first);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xff);
    glClearColor(1, 1, 1, 1);
    glClearDepth(1.0);
    glClearStencil(0);
    // Single-sampled, the two are one framebuffer.
    for (const GLuint fbo :
         {target.draw_fbo, target.resolve_fbo != target.draw_fbo ? target.resolve_fbo : 0u}) {
      if (fbo == 0) continue;
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    // The clears run on the rasteriser's threads; the frame that asked pays
    // for its part here rather than the next one for all parts at once.
    glFinish();
  }

  bool read_picture(std::vector<unsigned char>& rgba, std::uint32_t& width,
                    std::uint32_t& height) override {
    if (!shown_) return false;
    const std::uint32_t width_ = shown_->size.width, height_ = shown_->size.height;
    width = width_;
    height = height_;
    std::vector<unsigned char> bottom_up(std::size_t{width_} * height_ * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureImage(shown_->picture, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      static_cast<GLsizei>(bottom_up.size()), bottom_up.data());
    rgba.resize(bottom_up.size());
    const std::size_t row = std::size_t{width_} * 4;
    for (std::uint32_t y = 0; y < height_; ++y)
      std::memcpy(rgba.data() + y * row, bottom_up.data() + (height_ - 1 - y) * row, row);
    return true;
  }

  MeshBufferStats stats() const override { return stats_; }

  bool has_point_cloud(std::uint64_t points_id, std::uint64_t revision) const override {
    return points_.has(points_id, revision);
  }
  void sync_point_clouds(std::span<const std::uint64_t> kept,
                         std::span<const PointCloudUpload> uploads) override {
    if (points_.sync(kept, uploads, limits_.max_buffer_size)) cached_.reset();
  }
  void set_point_cloud_draws(std::span<const PointCloudDraw> draws) override {
    if (points_.set_draws(draws)) cached_.reset();
  }
  std::size_t point_cloud_uploads() const override { return points_.uploads(); }
  void set_linked_lines(std::uint64_t key, std::span<const std::array<float, 3>> ends,
                        Rgba8 colour) override {
    if (linked_lines_.set(key, ends, colour, limits_.max_buffer_size)) cached_.reset();
  }

  std::uint64_t picture_handle() const override { return shown_ ? shown_->picture : 0; }

  bool present(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) override {
    if (!shown_ || width == 0 || height == 0) return false;
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    const auto w = static_cast<GLint>(shown_->size.width),
               h = static_cast<GLint>(shown_->size.height);
    glBlitNamedFramebuffer(shown_->resolve_fbo, static_cast<GLuint>(target), 0, 0, w, h, x, y,
                           x + static_cast<GLint>(width), y + static_cast<GLint>(height),
                           GL_COLOR_BUFFER_BIT, GL_LINEAR);
    return true;
  }

 private:
  // The programs of the pass, each with and without the section box's clip
  // where the box can apply. A program does not depend on the sample count
  // of the target it draws into, so one set serves both pictures.
  bool create_mesh_pipelines(std::string& error) {
    using S = gl_shaders::Stage;
    for (int clipped = 0; clipped < 2; ++clipped) {
      mesh_[clipped] = program("dorvek mesh", S::MeshVertex, S::MeshFragment, clipped, error);
      edge_[clipped] = program("dorvek edges", S::EdgeVertex, S::EdgeFragment, clipped, error);
    }
    plane_ = program("dorvek cut count", S::PlaneVertex, S::PlaneFragment, false, error);
    wipe_ = program("dorvek cut wipe", S::WipeVertex, S::NoColourFragment, false, error);
    cap_ = program("dorvek cut fill", S::CapVertex, S::CapFragment, false, error);
    return error.empty();
  }

  void create_flags(std::uint32_t slot_count) {
    if (flags_) glDeleteTextures(1, &flags_);
    const FlagTextureSize size =
        flag_texture_size(std::uint64_t{slot_count} + 1, limits_.max_texture_dimension_2d);
    flags_width_ = size.width;
    flags_height_ = size.height;
    glCreateTextures(GL_TEXTURE_2D, 1, &flags_);
    glTextureStorage2D(flags_, 1, GL_R8UI, flags_width_, flags_height_);
    // An integer texture with a filtering sampler is incomplete and reads 0.
    glTextureParameteri(flags_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(flags_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glObjectLabel(GL_TEXTURE, flags_, -1, "dorvek highlight");
    write_flags({});
  }

  static std::uint32_t per_primitive(DrawMode mode) { return mode == DrawMode::Edges ? 2 : 3; }

  // The next slice of the picture `render` set up (all of it without a
  // slice time), timed to learn how much the next slices of pictures with
  // as many samples may draw.
  void draw_slice(const Frame3dParams& params, const PictureRequest& request) {
    const PictureTarget& target = *current_;
    double& rate = work_per_ms_[target.samples > 1 ? 1 : 0];
    std::uint64_t budget = kAllWork;
    if (request.slice_ms > 0) {
      const double learnt = rate * request.slice_ms;
      budget = learnt < 1e18 ? static_cast<std::uint64_t>(learnt) : kAllWork;
      budget = std::max<std::uint64_t>({budget, request.least_slice_work, 1});
    }
    const std::uint64_t from = next_work_;
    slice_ = SliceWindow{from, budget > kAllWork - from ? kAllWork : from + budget, 0};
    const auto started = std::chrono::steady_clock::now();
    draw(params);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    const std::uint64_t drawn = std::min(slice_.to, slice_.seen) - std::min(from, slice_.seen);
    // Learnt from slices that drew a slice's worth, not from a last one of
    // a few triangles beside the resolve.
    if (request.slice_ms > 0 && ms >= 1.0 && drawn >= request.least_slice_work / 2)
      rate = static_cast<double>(drawn) / ms;
    next_work_ = slice_.to;
    stats_.picture_pending = !slice_.whole_picture_done();
    ++stats_.picture_slices;
    slice_ = SliceWindow{};
  }

  // Whether this slice shows its picture (resolves it into the texture the
  // GUI paints): always once the picture is whole, and a single-sampled
  // picture, drawn in its texture, as it grows; a multisampled one not yet
  // whole keeps the last whole picture on show instead, unless the picture
  // on show is none or not whole either.
  bool shows_slice(const PictureTarget& target) const {
    return slice_.whole_picture_done() || target.samples <= 1 || shown_ == nullptr || !shown_whole_;
  }

  void draw_batches(DrawMode mode) {
    for (const Batch& batch : batches_) {
      if (const auto* p = std::get_if<PackedBatch>(&batch)) {
        const GLuint index_buffer = mode == DrawMode::Edges ? p->edges : p->indices;
        if (!index_buffer) continue;
        glVertexArrayVertexBuffer(vao_, 0, p->vertices, 0, sizeof(VertexIn));
        glVertexArrayVertexBuffer(vao_, 1, p->instances, 0, sizeof(Instance));
        glVertexArrayElementBuffer(vao_, index_buffer);
        const GLenum prim = mode == DrawMode::Edges ? GL_LINES : GL_TRIANGLES;
        const auto draw_range = [&](std::uint32_t start, std::uint32_t count, const DrawRange& r) {
          if (count == 0 || r.instance_count == 0) return;
          slice_.take(count, r.instance_count, per_primitive(mode), [&](SliceWindow::Part part) {
            glDrawElementsInstancedBaseVertexBaseInstance(
                prim, static_cast<GLsizei>(part.count), GL_UNSIGNED_INT,
                reinterpret_cast<const void*>(std::uintptr_t{start + part.first} * 4),
                static_cast<GLsizei>(part.instances), r.base_vertex,
                r.instance_start + part.first_instance);
            ++stats_.draw_calls;
          });
        };
        for (const DrawRange& r : p->ranges) {
          switch (mode) {
            case DrawMode::Opaque: draw_range(r.index_start, r.index_count, r); break;
            case DrawMode::Edges: draw_range(r.edge_start, r.edge_count, r); break;
            case DrawMode::Clear: draw_range(r.clear_index_start, r.clear_index_count, r); break;
            case DrawMode::CutCount:
              if (r.solid) {
                draw_range(r.index_start, r.index_count, r);
                draw_range(r.clear_index_start, r.clear_index_count, r);
              }
              break;
          }
        }
      } else if (const auto* st = std::get_if<StaticBatch>(&batch)) {
        Span32 range;
        GLuint buffer = st->indices;
        switch (mode) {
          case DrawMode::Opaque: range = st->opaque; break;
          case DrawMode::Clear: range = st->clear; break;
          case DrawMode::CutCount: range = st->solid; break;
          case DrawMode::Edges:
            range = {0, st->edge_count};
            buffer = st->edges;
            break;
        }
        if (range.empty() || !buffer) continue;
        slice_.take(
            static_cast<std::uint32_t>(range.size()), 1, per_primitive(mode),
            [&](SliceWindow::Part part) {
              glBindVertexArray(static_vao_);
              glVertexArrayVertexBuffer(static_vao_, 0, st->vertices, 0, sizeof(StaticVertexIn));
              glVertexArrayElementBuffer(static_vao_, buffer);
              glVertexAttrib3f(3, 1, 0, 0);
              glVertexAttrib3f(4, 0, 1, 0);
              glVertexAttrib3f(5, 0, 0, 1);
              glVertexAttrib3f(6, 0, 0, 0);
              glDrawElements(
                  mode == DrawMode::Edges ? GL_LINES : GL_TRIANGLES,
                  static_cast<GLsizei>(part.count), GL_UNSIGNED_INT,
                  reinterpret_cast<const void*>(std::uintptr_t{range.start + part.first} * 4));
              glBindVertexArray(vao_);
              ++stats_.draw_calls;
            });
      } else {
        const auto& s = std::get<SplitBatch>(batch);
        std::vector<const SplitPiece*> in_play;
        const auto add = [&](const std::vector<SplitPiece>& list) {
          for (const auto& piece : list) in_play.push_back(&piece);
        };
        if (mode == DrawMode::Opaque) add(s.faces);
        if (mode == DrawMode::Edges) add(s.edges);
        if (mode == DrawMode::Clear) add(s.clear);
        if (mode == DrawMode::CutCount && s.solid) {
          add(s.faces);
          add(s.clear);
        }
        const GLenum prim = mode == DrawMode::Edges ? GL_LINES : GL_TRIANGLES;
        for (const InstanceChunk& chunk : s.chunks)
          for (const SplitPiece* piece : in_play) {
            if (chunk.count == 0) continue;
            slice_.take(piece->count, chunk.count, per_primitive(mode),
                        [&](SliceWindow::Part part) {
                          glVertexArrayVertexBuffer(vao_, 0, piece->vertices, 0, sizeof(VertexIn));
                          glVertexArrayVertexBuffer(vao_, 1, chunk.buffer, 0, sizeof(Instance));
                          glVertexArrayElementBuffer(vao_, piece->indices);
                          glDrawElementsInstancedBaseInstance(
                              prim, static_cast<GLsizei>(part.count), GL_UNSIGNED_INT,
                              reinterpret_cast<const void*>(std::uintptr_t{part.first} * 4),
                              static_cast<GLsizei>(part.instances), part.first_instance);
                          ++stats_.draw_calls;
                        });
          }
      }
    }
  }

  void draw(const Frame3dParams& params) {
    note_shown_texture_change();
    stats_.draw_calls = 0;
    ++stats_.frames_drawn;
    float o = params.model_opacity;
    if (!std::isfinite(o)) o = 1.0f;
    o = std::clamp(o, 0.0f, 1.0f);
    const bool clipped = params.clip_active == 1;
    UniformBlock u{};
    std::memcpy(u.view_proj, glm::value_ptr(params.view_proj), 64);
    if (clipped) std::memcpy(u.clip, glm::value_ptr(params.clip), 64);
    u.light[0] = params.view_dir.x;
    u.light[1] = params.view_dir.y;
    u.light[2] = params.view_dir.z;
    u.light[3] = (params.style_bits & 1) ? 1.0f : 0.0f;
    u.highlight[1] = 0.45f;
    u.highlight[2] = 0.85f;
    u.highlight[3] = 1.0f;
    u.options[0] = clipped ? 1.0f : 0.0f;
    u.options[1] = o;
    if (params.model_color_override & 1) {
      u.model_color[0] = ((params.model_color_override >> 8) & 255) / 255.0f;
      u.model_color[1] = ((params.model_color_override >> 16) & 255) / 255.0f;
      u.model_color[2] = ((params.model_color_override >> 24) & 255) / 255.0f;
      u.model_color[3] = 1.0f;
    }
    glNamedBufferSubData(uniforms_, 0, sizeof u, &u);
    const bool any_batch = !batches_.empty();
    const std::uint8_t cap_faces = params.cap_faces & 0x3f;
    const bool caps_on = params.show_faces && o > 0 && clipped && any_batch && cap_faces != 0;
    if (caps_on) {
      const auto caps = section_box_caps(params.clip);
      std::array<CapBlock, 6> blocks{};
      for (int i = 0; i < 6; ++i) {
        std::memcpy(blocks[i].plane, glm::value_ptr(caps[i].plane), 16);
        for (int j = 0; j < 4; ++j)
          std::memcpy(blocks[i].corners[j], glm::value_ptr(caps[i].corners[j]), 16);
      }
      glNamedBufferSubData(caps_, 0, sizeof blocks, blocks.data());
    }

    // The window's painter finds its own state again after the pass.
    const GlStateScope painter_state;
    const PictureTarget& target = *current_;
    const auto width_ = static_cast<GLsizei>(target.size.width),
               height_ = static_cast<GLsizei>(target.size.height);
    glBindFramebuffer(GL_FRAMEBUFFER, target.draw_fbo);
    glViewport(0, 0, width_, height_);
    // A multisampled picture is cleared, drawn and resolved only where the
    // model can reach (clouds have no box here: with them, everywhere); the
    // scissor also replaces any clip rectangle a GUI painter left on.
    const PixelRect region =
        target.samples > 1 && points_.empty() && linked_lines_.empty()
            ? drawn_region(bounds_, params.view_proj, target.size.width, target.size.height, 4)
            : PixelRect{0, 0, width_, height_};
    glEnable(GL_SCISSOR_TEST);
    glScissor(region.x, region.y, region.width, region.height);
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xff);
    glClearColor(1, 1, 1, 1);
    glClearDepth(1.0);
    glClearStencil(0);
    // A picture's later slices draw over what the earlier ones left.
    if (slice_.from == 0)
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, uniforms_);
    glBindTextureUnit(0, flags_);
    glBindVertexArray(vao_);
    const int variant = clipped ? 1 : 0;
    const bool translucent = o < 1.0f;
    // Clouds show through a see-through model, so they go first then.
    const auto draw_points = [&] {
      if (points_.empty()) return;
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LESS);
      if (slice_.take_whole())
        points_.draw_point_cloud_pass(clipped, target.size.width, target.size.height,
                                      stats_.draw_calls);
      glDepthMask(GL_FALSE);
      glBindVertexArray(vao_);
    };
    if (translucent) draw_points();
    if (any_batch) {
      if (params.show_faces && o > 0) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(translucent ? GL_FALSE : GL_TRUE);
        // Faces sit a little behind their own edges so the edges show.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.0f, 1.0f);
        // Opaque faces (alpha of 250 and more) at full model opacity cover
        // what lies behind: no blending, which a software rasteriser pays
        // for with a framebuffer read per fragment. The picture's alpha stays
        // the clear's 1, as blending would have left it.
        if (!translucent) {
          glDisable(GL_BLEND);
          glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        }
        glUseProgram(mesh_[variant]);
        draw_batches(DrawMode::Opaque);
        glEnable(GL_BLEND);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_POLYGON_OFFSET_FILL);
      }
      if (params.show_edges) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glUseProgram(edge_[variant]);
        draw_batches(DrawMode::Edges);
      }
      if (caps_on) {
        // Each cap counts the solids over the whole model: drawn whole, in
        // one slice.
        const bool in_slice = slice_.take_whole();
        const SliceWindow kept = std::exchange(slice_, SliceWindow{});
        if (in_slice) draw_caps(cap_faces, translucent);
        slice_ = kept;
      }
      if (params.show_faces && o > 0) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_FALSE);
        glUseProgram(mesh_[variant]);
        draw_batches(DrawMode::Clear);
      }
    }
    if (!translucent) draw_points();
    // Last, over the model's depth: a linked wall behind the host's is
    // hidden by it.
    if (slice_.take_whole()) linked_lines_.draw_linked_line_pass(clipped, stats_.draw_calls);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_SCISSOR_TEST);
    if (shows_slice(target)) {
      const float white[4] = {1, 1, 1, 1};
      resolve_picture_target(target, region.x, region.y, region.width, region.height, white);
      shown_ = current_;
      shown_whole_ = slice_.whole_picture_done();
    }
    glFinish();
  }

  // For each cap face: zero the stencil, flip bit 0 under every solid face
  // on the kept side of the cap plane, then fill the plane where the count
  // is odd, i.e. where the plane lies inside a closed solid.
  void draw_caps(std::uint8_t cap_faces, bool translucent) {
    glEnable(GL_STENCIL_TEST);
    for (int i = 0; i < 6; ++i) {
      if (!(cap_faces & (1 << i))) continue;
      glBindBufferRange(GL_UNIFORM_BUFFER, 1, caps_, i * sizeof(CapBlock), sizeof(CapBlock));
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      glDepthMask(GL_FALSE);
      glDisable(GL_DEPTH_TEST);
      glStencilMask(0xff);
      glStencilFunc(GL_ALWAYS, 0, 0xff);
      glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
      glUseProgram(wipe_);
      glBindVertexArray(empty_vao_);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      glBindVertexArray(vao_);
      glStencilMask(1);
      glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
      glUseProgram(plane_);
      draw_batches(DrawMode::CutCount);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LESS);
      glDepthMask(translucent ? GL_FALSE : GL_TRUE);
      glStencilMask(0);
      glStencilFunc(GL_EQUAL, 1, 1);
      glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
      glUseProgram(cap_);
      glBindVertexArray(empty_vao_);
      glDrawArrays(GL_TRIANGLES, 0, 6);
      glBindVertexArray(vao_);
      stats_.draw_calls += 2;
    }
    glDisable(GL_STENCIL_TEST);
    glStencilMask(0xff);
  }

  void release_batches() {
    for (Batch& batch : batches_) {
      if (auto* p = std::get_if<PackedBatch>(&batch)) {
        free_buffer(p->vertices);
        free_buffer(p->instances);
        free_buffer(p->indices);
        free_buffer(p->edges);
      } else if (auto* st = std::get_if<StaticBatch>(&batch)) {
        free_buffer(st->vertices);
        free_buffer(st->indices);
        free_buffer(st->edges);
      } else {
        auto& s = std::get<SplitBatch>(batch);
        for (auto* list : {&s.faces, &s.clear, &s.edges})
          for (SplitPiece& piece : *list) {
            free_buffer(piece.vertices);
            free_buffer(piece.indices);
          }
        for (InstanceChunk& chunk : s.chunks) free_buffer(chunk.buffer);
      }
    }
    batches_.clear();
  }

  void release() {
    release_batches();
    points_.release();
    linked_lines_.release();
    release_picture_target(main_);
    release_picture_target(single_);
    current_ = nullptr;
    shown_ = nullptr;
    if (flags_) glDeleteTextures(1, &flags_);
    free_buffer(uniforms_);
    free_buffer(caps_);
    for (GLuint p : {mesh_[0], mesh_[1], edge_[0], edge_[1], plane_, wipe_, cap_})
      if (p) glDeleteProgram(p);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (static_vao_) glDeleteVertexArrays(1, &static_vao_);
    if (empty_vao_) glDeleteVertexArrays(1, &empty_vao_);
  }

  GpuLimits limits_;
  MeshBufferStats stats_;
  std::optional<SceneBounds> bounds_;
  std::vector<Batch> batches_;
  GLuint mesh_[2] = {}, edge_[2] = {}, plane_ = 0, wipe_ = 0, cap_ = 0;
  GLuint vao_ = 0, static_vao_ = 0, empty_vao_ = 0, uniforms_ = 0, caps_ = 0;
  GLuint flags_ = 0;
  std::uint32_t flags_width_ = 1, flags_height_ = 1;
  // Multisampled pictures, and single-sampled ones while the camera moves.
  PictureTarget main_, single_;
  PictureTarget* current_ = nullptr;  // the target of the last picture
  // The target whose picture the GUI is shown: the last picture's, unless
  // that is a multisampled one still drawn in slices.
  PictureTarget* shown_ = nullptr;
  bool shown_whole_ = false;  // the picture on show is whole, not a slice's
  std::uint32_t sample_count_ = 4;
  std::optional<FrameKey> cached_;
  // The slice being drawn, and where the next slice of the picture starts.
  SliceWindow slice_;
  std::uint64_t next_work_ = 0;
  // Work a millisecond, single-sampled and multisampled, as the last slice
  // of a picture in slices measured it (0 before any).
  double work_per_ms_[2] = {0, 0};
  GlPointClouds points_;
  GlLinkedLines linked_lines_;
};

}  // namespace

std::unique_ptr<Renderer3d> create_gl_renderer3d(const GpuLimits& limits, std::string& error) {
  if (!epoxy_has_gl_extension("GL_ARB_direct_state_access") && epoxy_gl_version() < 45) {
    error = "the OpenGL context is older than 4.5";
    return nullptr;
  }
  auto r = std::make_unique<GlRenderer3d>(limits);
  if (!r->init(error)) return nullptr;
  return r;
}

}  // namespace dorvek
