// The OpenGL 4.5 back end of `PlanLineRenderer`: one triangle a line
// around its rectangle, read from the line batch's buffer texture, into a
// one-sample picture whose edges the fragment stage smooths by the share of
// each pixel a line covers (no depth test). On a software rasteriser a
// four-sample picture cost more to resolve than drawing every line, and the
// set-up of a second triangle a line more than shading the pixels the one
// triangle covers beyond its rectangle.

#include <algorithm>
#include <cstring>
#include <optional>

#include <epoxy/gl.h>

#include "src/gpu/distinct_plan_lines.hpp"
#include "src/gpu/gl_picture_target.hpp"
#include "src/gpu/gl_program.hpp"
#include "src/gpu/gl_shaders.hpp"
#include "src/gpu/gl_state_scope.hpp"
#include "src/gpu/plan_lines.hpp"
#include "src/ui/shown_texture_changes.hpp"

namespace dorvek {

std::vector<std::uint32_t> plan_line_batch_sizes(std::uint64_t line_count) {
  std::vector<std::uint32_t> out;
  for (std::uint64_t done = 0; done < line_count; done += kLinesPerBatch)
    out.push_back(
        static_cast<std::uint32_t>(std::min<std::uint64_t>(kLinesPerBatch, line_count - done)));
  return out;
}

namespace {

struct LineUniforms {
  float center[2];
  float half_size[2];
  float scale;
  float pixels_per_point;
  float extra_width;
  float pad;
  float highlight[4];
};
static_assert(sizeof(LineUniforms) == 48);

// A line as the vertex stage reads it: the record and a word of padding,
// so that it is two whole four-word texels.
struct GpuLine {
  LineIn line;
  std::uint32_t pad = 0;
};
static_assert(sizeof(GpuLine) == 32);
constexpr std::uint32_t kTexelsPerLine = sizeof(GpuLine) / 16;
// The texture units of the line shader's buffer views (its bindings 6 and 7).
constexpr GLuint kLineUnit = 6, kFlagUnit = 7;

struct CachedView {
  double center_x, center_y, scale;
  float pixels_per_point;
  PictureSize size;
  bool operator==(const CachedView&) const = default;  // a NaN never matches: it redraws
};

class GlPlanLineRenderer final : public PlanLineRenderer {
 public:
  explicit GlPlanLineRenderer(const GpuLimits& limits) : limits_(limits) {}
  ~GlPlanLineRenderer() override {
    release_lines();
    release_picture_target(target_);
    if (flags_) glDeleteBuffers(1, &flags_);
    if (line_texels_) glDeleteTextures(1, &line_texels_);
    if (flag_texels_) glDeleteTextures(1, &flag_texels_);
    if (uniforms_) glDeleteBuffers(1, &uniforms_);
    if (program_) glDeleteProgram(program_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
  }

  bool init(std::string& error) {
    GLint tex = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &tex);
    limits_.max_texture_dimension_2d =
        std::min<std::uint32_t>(limits_.max_texture_dimension_2d, std::max(tex, 1));
    program_ = link_gl_program("dorvek lines", gl_shaders::line_vertex_source(),
                               gl_shaders::line_fragment_source(), error);
    if (!error.empty()) return false;
    glCreateVertexArrays(1, &vao_);
    glObjectLabel(GL_VERTEX_ARRAY, vao_, -1, "dorvek lines");
    // The lines and flags come from buffer textures; a range of lines
    // viewed at once stays within the device's texel count and starts on
    // its offset alignment.
    GLint texels = 0, align = 1;
    glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &texels);
    glGetIntegerv(GL_TEXTURE_BUFFER_OFFSET_ALIGNMENT, &align);
    max_buffer_texels_ = static_cast<std::uint32_t>(std::max(texels, 1));
    const std::uint32_t step = static_cast<std::uint32_t>(std::max(align, 1));
    lines_per_range_ =
        std::max<std::uint32_t>(step, max_buffer_texels_ / kTexelsPerLine / step * step);
    glCreateTextures(GL_TEXTURE_BUFFER, 1, &line_texels_);
    glObjectLabel(GL_TEXTURE, line_texels_, -1, "dorvek lines");
    glCreateTextures(GL_TEXTURE_BUFFER, 1, &flag_texels_);
    glObjectLabel(GL_TEXTURE, flag_texels_, -1, "dorvek highlight");
    glCreateBuffers(1, &uniforms_);
    glNamedBufferStorage(uniforms_, sizeof(LineUniforms), nullptr, GL_DYNAMIC_STORAGE_BIT);
    glObjectLabel(GL_BUFFER, uniforms_, -1, "dorvek lines");
    create_flags(0);
    return true;
  }

  void upload(double origin_x, double origin_y, std::span<const LineIn> given,
              std::uint32_t highest_slot) override {
    release_lines();
    const std::vector<std::uint32_t> distinct = distinct_plan_line_positions(given);
    std::vector<GpuLine> lines(distinct.size());
    for (std::size_t i = 0; i < distinct.size(); ++i) lines[i].line = given[distinct[i]];
    origin_x_ = origin_x;
    origin_y_ = origin_y;
    stats_.uploaded_bytes = std::uint64_t{lines.size()} * sizeof(GpuLine);
    stats_.batch_instances = plan_line_batch_sizes(lines.size());
    std::size_t start = 0;
    for (const std::uint32_t count : stats_.batch_instances) {
      GLuint b = 0;
      glCreateBuffers(1, &b);
      glNamedBufferStorage(b, static_cast<GLsizeiptr>(std::size_t{count} * sizeof(GpuLine)),
                           lines.data() + start, 0);
      glObjectLabel(GL_BUFFER, b, -1, "dorvek lines");
      batches_.push_back(b);
      start += count;
    }
    create_flags(highest_slot);
    cached_.reset();
  }

  void write_flags(std::span<const std::uint8_t> flags) override {
    std::vector<std::uint8_t> bytes(flag_buffer_bytes(), 0);
    std::copy_n(flags.begin(), std::min(flags.size(), bytes.size()), bytes.begin());
    bytes[0] = 0;  // slot 0 is no element
    glNamedBufferSubData(flags_, 0, static_cast<GLsizeiptr>(bytes.size()), bytes.data());
    cached_.reset();
  }

  void drop_cached_frame() override { cached_.reset(); }

  PictureStatus render(std::uint32_t width, std::uint32_t height,
                       const PlanLineView& view) override {
    const PictureSize size =
        picture_target_size(width, height, 0, 0, limits_.max_texture_dimension_2d);
    // No depth or stencil test reads a plan: the target carries no such planes.
    const bool recreated = target_.ensure(size, 1, false);
    if (!target_.exists()) return PictureStatus::NoPicture;
    const CachedView key{view.center_x, view.center_y, view.scale, view.pixels_per_point, size};
    if (!recreated && cached_ && *cached_ == key) return PictureStatus::Current;
    cached_ = key;
    draw(width, view);
    return recreated ? PictureStatus::Recreated : PictureStatus::Current;
  }

  bool read_picture(std::vector<unsigned char>& rgba, std::uint32_t& width,
                    std::uint32_t& height) override {
    if (!target_.exists()) return false;
    width = target_.size.width;
    height = target_.size.height;
    std::vector<unsigned char> bottom_up(std::size_t{width} * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureImage(target_.picture, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      static_cast<GLsizei>(bottom_up.size()), bottom_up.data());
    rgba.resize(bottom_up.size());
    const std::size_t row = std::size_t{width} * 4;
    for (std::uint32_t y = 0; y < height; ++y)
      std::memcpy(rgba.data() + y * row, bottom_up.data() + (height - 1 - y) * row, row);
    return true;
  }

  std::uint64_t picture_handle() const override { return target_.picture; }
  const Stats& stats() const override { return stats_; }

 private:
  // The flag bytes in the flag texture's layout, kept in a buffer the
  // vertex stage reads through a one-byte-a-texel view: a two-dimensional
  // texel fetch, three a line, was a seventh of the calling thread's share
  // of a frame on a software rasteriser, and a storage-buffer word read
  // (the byte shifted out of it) a ninth.
  std::size_t flag_buffer_bytes() const {
    const std::size_t texels = std::size_t{stats_.flag_size.width} * stats_.flag_size.height;
    return (texels + 3) / 4 * 4;
  }
  void create_flags(std::uint32_t highest_slot) {
    if (flags_) glDeleteBuffers(1, &flags_);
    stats_.flag_size =
        flag_texture_size(std::uint64_t{highest_slot} + 1, limits_.max_texture_dimension_2d);
    glCreateBuffers(1, &flags_);
    glNamedBufferStorage(flags_, static_cast<GLsizeiptr>(flag_buffer_bytes()), nullptr,
                         GL_DYNAMIC_STORAGE_BIT);
    glObjectLabel(GL_BUFFER, flags_, -1, "dorvek highlight");
    // Slots past the device's texel count read as no flag.
    const std::size_t viewed = std::min<std::size_t>(flag_buffer_bytes(), max_buffer_texels_);
    glTextureBufferRange(flag_texels_, GL_R8UI, flags_, 0, static_cast<GLsizeiptr>(viewed));
    write_flags({});
  }

  void draw(std::uint32_t requested_width, const PlanLineView& view) {
    note_shown_texture_change();
    ++stats_.frames_drawn;
    const float w = static_cast<float>(target_.size.width),
                h = static_cast<float>(target_.size.height);
    // The picture may be smaller than asked for (device limit): scale with it.
    const float r = w / static_cast<float>(std::max(requested_width, 1u));
    LineUniforms u{};
    u.center[0] = static_cast<float>(view.center_x - origin_x_);
    u.center[1] = static_cast<float>(view.center_y - origin_y_);
    u.half_size[0] = w / 2;
    u.half_size[1] = h / 2;
    u.scale = static_cast<float>(view.scale) * r;
    u.pixels_per_point = view.pixels_per_point * r;
    u.extra_width = 0.8f * r;
    u.highlight[1] = 0.45f;
    u.highlight[2] = 0.85f;
    u.highlight[3] = 1.0f;
    glNamedBufferSubData(uniforms_, 0, sizeof u, &u);

    // The window's painter finds its own state again after the pass.
    const GlStateScope painter_state;
    glBindFramebuffer(GL_FRAMEBUFFER, target_.draw_fbo);
    glViewport(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    glDisable(GL_SCISSOR_TEST);
    glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(1, 1, 1, 1);
    // Lines are drawn in submission order with no depth or stencil test:
    // clearing those planes too cost a fifth of a frame on a software
    // rasteriser.
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    // Ink on white paper, the darker wins: a line drawn twice (the edge two
    // meshes share, overlapping ends of a polyline) looks like one line, as
    // it did when each sample was either covered or not; adding up the
    // smoothed edges made such lines bolder.
    glEnable(GL_BLEND);
    glBlendEquation(GL_MIN);
    glBlendFunc(GL_ONE, GL_ONE);
    glUseProgram(program_);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, uniforms_);
    glBindTextureUnit(kFlagUnit, flag_texels_);
    glBindTextureUnit(kLineUnit, line_texels_);
    glBindVertexArray(vao_);
    for (std::size_t i = 0; i < batches_.size(); ++i)
      for (std::uint32_t done = 0; done < stats_.batch_instances[i]; done += lines_per_range_) {
        const std::uint32_t n = std::min(lines_per_range_, stats_.batch_instances[i] - done);
        glTextureBufferRange(line_texels_, GL_RGBA32UI, batches_[i],
                             static_cast<GLintptr>(std::size_t{done} * sizeof(GpuLine)),
                             static_cast<GLsizeiptr>(std::size_t{n} * sizeof(GpuLine)));
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(std::size_t{n} * 3));
      }
    // Units past the painter's: nothing of the window samples them, but a
    // view over a buffer that is later released is not left bound.
    glBindTextureUnit(kLineUnit, 0);
    glBindTextureUnit(kFlagUnit, 0);
    glBindVertexArray(0);
    glUseProgram(0);
    resolve_picture_target(target_);
  }

  void release_lines() {
    for (GLuint& b : batches_) glDeleteBuffers(1, &b);
    batches_.clear();
    stats_.batch_instances.clear();
  }

  GpuLimits limits_;
  Stats stats_;
  std::uint32_t lines_per_range_ = kLinesPerBatch, max_buffer_texels_ = 1;
  GLuint program_ = 0, vao_ = 0, uniforms_ = 0, flags_ = 0, line_texels_ = 0, flag_texels_ = 0;
  std::vector<GLuint> batches_;
  PictureTarget target_;
  double origin_x_ = 0, origin_y_ = 0;
  std::optional<CachedView> cached_;
};

}  // namespace

std::unique_ptr<PlanLineRenderer> create_gl_plan_line_renderer(const GpuLimits& limits,
                                                               std::string& error) {
  if (!epoxy_has_gl_extension("GL_ARB_direct_state_access") && epoxy_gl_version() < 45) {
    error = "the OpenGL context is older than 4.5";
    return nullptr;
  }
  auto r = std::make_unique<GlPlanLineRenderer>(limits);
  if (!r->init(error)) return nullptr;
  return r;
}

}  // namespace dorvek
