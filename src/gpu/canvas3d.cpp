#include "src/gpu/canvas3d.hpp"

#include <algorithm>
#include <bit>
#include <unordered_set>

#include "src/gpu/shader_warm_up.hpp"
#include "src/view3d/slot_flags.hpp"

namespace dorvek {

namespace {

std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}

// A scene of ten one-triangle meshes, eight placed once and one twice, each
// with a clear face and its edges: drawn once, it sends every kind of batch
// (baked, instanced) through every pass a model's first picture uses, so a
// software rasteriser compiles its shader variants then and not in the
// frame that first shows the model.
Scene3d warm_up_scene() {
  Scene3d scene;
  constexpr std::uint32_t kMeshes = 9;
  for (std::uint32_t k = 0; k < kMeshes; ++k) {
    SceneMesh mesh;
    mesh.vertex_start = static_cast<std::uint32_t>(scene.vertices.size());
    const float x = -0.9f + 0.2f * static_cast<float>(k);
    scene.vertices.push_back({{x, -0.1f, 0.0f}, {0, 0, 1}, 0xff808080u});
    scene.vertices.push_back({{x + 0.1f, -0.1f, 0.0f}, {0, 0, 1}, 0xff808080u});
    scene.vertices.push_back({{x, 0.1f, 0.0f}, {0, 0, 1}, 0x80808080u});
    mesh.index_start = static_cast<std::uint32_t>(scene.indices.size());
    mesh.index_count = 3;
    mesh.clear_index_start = mesh.index_start + 3;
    mesh.clear_index_count = 3;
    scene.indices.insert(scene.indices.end(), {0, 1, 2, 0, 2, 1});
    mesh.edge_start = static_cast<std::uint32_t>(scene.edges.size());
    mesh.edge_count = 6;
    scene.edges.insert(scene.edges.end(), {0, 1, 1, 2, 2, 0});
    mesh.instance_start = static_cast<std::uint32_t>(scene.instances.size());
    mesh.instance_count = k + 1 == kMeshes ? 2 : 1;
    for (std::uint32_t i = 0; i < mesh.instance_count; ++i)
      scene.instances.push_back(
          {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0.2f * i, 0}, scene.slot_count++});
    scene.meshes.push_back(mesh);
  }
  return scene;
}

}  // namespace

std::uint64_t scene_flags_fingerprint(const View3dState& state,
                                      const std::set<std::int64_t>& selection,
                                      const HiddenSet& hidden) {
  // Order-free sums, so the unordered hidden set hashes alike however it
  // was filled; the two sets get different seeds.
  std::uint64_t h = mix(selection.size() * 0x9e3779b97f4a7c15ull + 1);
  for (const std::int64_t id : selection) h += mix(static_cast<std::uint64_t>(id) ^ 0x5e1ec7ull);
  std::uint64_t g = mix(hidden.size() * 0x9e3779b97f4a7c15ull + 2);
  for (const std::int64_t id : hidden) g += mix(static_cast<std::uint64_t>(id) ^ 0x41dd3eull);
  std::uint64_t key = mix(h) ^ mix(g + 0x632be59bd9b4e019ull);
  if (state.hovered) key ^= std::rotl(static_cast<std::uint64_t>(*state.hovered), 29);
  key ^= std::rotl(state.revision, 13);
  return key;
}

bool refresh_element_flags(View3dState& state, Renderer3d* renderer,
                           const std::set<std::int64_t>& selection, const HiddenSet& hidden) {
  const std::uint64_t key = scene_flags_fingerprint(state, selection, hidden);
  if (state.flags_key == key) return false;
  bool wrote = false;
  if (renderer) {
    const std::unordered_set<std::int64_t> selected(selection.begin(), selection.end());
    const auto slots = static_cast<std::uint32_t>(state.element_slots.size());
    renderer->write_flags(slot_flags(state, slots, selected, hidden, state.hovered));
    wrote = true;
  }
  state.flags_key = key;
  return wrote;
}

CanvasFrame Canvas3d::frame(View3dState& state, View3d& view, const SceneModel& model,
                            const PlanEdgeCache& plan_edges,
                            const std::set<std::int64_t>& selection, const HiddenSet& hidden,
                            const ScreenRect& canvas, const CanvasFrameInput& input,
                            const CanvasFrameOptions& options) {
  ++stats_.frames;
  ensure_scene(state, gpu_, model, plan_edges, hidden);
  CanvasFrame frame = run_canvas3d_frame(state, view, model, hidden, canvas, input, options);
  // After the input, so that this frame's picture already shows the element
  // the pointer came to rest on.
  if (refresh_element_flags(state, gpu_.renderer.get(), selection, hidden)) ++stats_.flag_uploads;
  if (gpu_.renderer) {
    // Point sizes are in interface points; the picture may be smaller or
    // larger than the canvas in pixels.
    const float canvas_width = std::max(canvas.max.x - canvas.min.x, 1.0f);
    draw_point_clouds(cloud_draws_, state.scene_origin, *gpu_.renderer, clouds_,
                      static_cast<float>(frame.picture_width) / canvas_width);
    // The shown links' lines in this scene's space, handed over again only
    // when the links drawn or the scene origin change.
    if (state.linked_edges != linked_source_ || state.scene_origin != linked_origin_) {
      linked_source_ = state.linked_edges;
      linked_origin_ = state.scene_origin;
      std::vector<std::array<float, 3>> ends;
      if (linked_source_) {
        const std::vector<LinkedPoint> lines = linked_drawn_lines(*linked_source_);
        ends.reserve(lines.size());
        for (const LinkedPoint& p : lines) {
          const glm::vec3 q = state.to_scene(p);
          ends.push_back({q.x, q.y, q.z});
        }
      }
      gpu_.renderer->set_linked_lines(++linked_key_, ends, kLinkedEdgeColour);
    }
    PictureRequest request;
    request.size_mode = frame.size_mode;
    request.pixel_budget = frame.pixel_budget;
    // A prepared canvas shows its first pictures single-sampled, as a
    // moving camera's, until its multisampled target is written (a band in
    // each frame after the first picture's), then multisampled as at rest.
    const std::pair<std::uint32_t, std::uint32_t> picture{frame.picture_width,
                                                          frame.picture_height};
    // A preparation the host asked for but that had not got through its
    // first part (it waited for the shader warm-up, or the model came
    // first): the first picture is single-sampled all the same, its target
    // the smaller one to make now.
    if (preparation_requested_ && !multisampled_bands_left_) {
      preparing_for_ = picture;
      start_multisampled_bands(picture);
    }
    preparation_requested_ = false;
    // A canvas since given another size makes its target as unprepared
    // canvases do.
    if (picture != preparing_for_) multisampled_bands_left_.reset();
    const bool target_pending = prepare_multisampled_band_pending();
    // A single-sampled picture still drawn in slices is finished before the
    // multisampled one starts: it is the one on show meanwhile.
    const MeshBufferStats before = gpu_.renderer->stats();
    const bool finishing_single = before.picture_pending && before.picture_samples == 1;
    request.single_sample = frame.single_sample || target_pending || finishing_single;
    request.slice_ms = kPictureSliceMs;
    stats_.last_status =
        gpu_.renderer->render(frame.picture_width, frame.picture_height, frame.params, request);
    if (target_pending) {
      if (first_prepared_picture_shown_) prepare_multisampled_band();
      first_prepared_picture_shown_ = true;
      frame.repaint_after = 0;
    }
    if (gpu_.renderer->stats().picture_pending) frame.repaint_after = 0;
  }
  return frame;
}

namespace {

// The warm-up pictures, one a call. Small ones first: the first draw of
// each pass compiles its shader variants, whatever the size. Then the single-sampled target of the
// canvas's size, cleared a band of rows a call (its storage is the larger cost, paid where it is
// first written), and last the faces with their edges at that size, as a model's first picture
// draws them.
struct WarmUpPass {
  bool faces = false, edges = false, small = false;
  bool clear_only = false;  // the target cleared, nothing drawn or resolved
  bool single = false;      // into the single-sampled target
};
// A context's first clear starts the rasteriser's threads, apart from the
// first resolve and the first draws, each of which has its own shaders.
// The multisampled variants are left to the first picture at rest, after
// the load (from the warm-up's disk cache): each pass here is drawn beside
// the load, by the rasteriser's threads too.
constexpr WarmUpPass kSmallWarmUpPasses[] = {
    {.small = true, .clear_only = true, .single = true},
    {.faces = false, .edges = false, .small = true, .single = true},
    {.faces = true, .edges = false, .small = true, .single = true},
    {.faces = false, .edges = true, .small = true, .single = true}};
constexpr WarmUpPass kFullSizeWarmUpPass{
    .faces = true, .edges = true, .small = false, .single = true};
// Samples of a target cleared by one call: a band of a 1200 x 800 canvas's
// multisampled target (four samples to a pixel) is an eighth of it.
constexpr std::uint64_t kTargetBandSamples = std::uint64_t{1} << 19;
constexpr std::uint64_t kAssumedSamples = 4;

std::uint32_t target_bands(std::pair<std::uint32_t, std::uint32_t> picture,
                           std::uint64_t samples_per_pixel) {
  const std::uint64_t samples = std::uint64_t{picture.first} * picture.second * samples_per_pixel;
  return static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>((samples + kTargetBandSamples - 1) / kTargetBandSamples, 1,
                                std::max<std::uint32_t>(picture.second, 1)));
}

constexpr std::uint32_t kSmallWarmUpSide = 64;

PictureRequest sampled(bool single) {
  PictureRequest request;
  request.single_sample = single;
  return request;
}

void draw_warm_up_scene(Renderer3d& renderer, const WarmUpPass& pass,
                        std::pair<std::uint32_t, std::uint32_t> picture) {
  Frame3dParams params;
  params.show_faces = pass.faces;
  params.show_edges = pass.edges;
  // The made-up scene is dropped again within the call, so that whatever
  // the host draws next finds no stray batches.
  renderer.upload(warm_up_scene());
  renderer.render(pass.small ? kSmallWarmUpSide : picture.first,
                  pass.small ? kSmallWarmUpSide : picture.second, params, sampled(pass.single));
  renderer.upload(Scene3d{});
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> Canvas3d::picture_of(glm::vec2 size,
                                                             float pixels_per_point) {
  // The same rounding as the frame's picture.
  return {canvas_picture_side(size.x, pixels_per_point),
          canvas_picture_side(size.y, pixels_per_point)};
}

Canvas3d::Preparation Canvas3d::prepare_step(glm::vec2 size, float pixels_per_point) {
  preparation_requested_ = true;
  if (shader_warm_up_under_way()) return Preparation::Waiting;
  return next_preparation_step(size, pixels_per_point);
}

Canvas3d::Preparation Canvas3d::next_preparation_step(glm::vec2 size, float pixels_per_point) {
  if (!gpu_.renderer) {
    gpu_.renderer = create_gl_renderer3d(gpu_.limits, gpu_.error);
    if (!gpu_.renderer) return Preparation::Failed;
    next_warm_up_pass_ = 0;
    multisampled_bands_left_.reset();
    return Preparation::Pending;
  }
  const std::pair<std::uint32_t, std::uint32_t> picture = picture_of(size, pixels_per_point);
  if (picture != preparing_for_) {
    preparing_for_ = picture;
    next_warm_up_pass_ = 0;
    multisampled_bands_left_.reset();
  }
  // Steps: the small passes, the single-sampled target's bands, its
  // full-size pass. The multisampled target's bands come after the first
  // picture (`frame`).
  const std::size_t small_steps = std::size(kSmallWarmUpPasses);
  const std::uint32_t bands = target_bands(picture, 1);
  const std::size_t steps = small_steps + bands + 1;
  if (next_warm_up_pass_ >= steps) return Preparation::Ready;
  const std::size_t step = next_warm_up_pass_++;
  const bool done = next_warm_up_pass_ >= steps;
  if (done) {
    // What the pictures at rest need, a band a frame once the first picture
    // is shown: storing four samples a pixel is the larger part of the whole
    // preparation, and beside a load it slows the load's own work.
    start_multisampled_bands(picture);
  }
  if (step >= small_steps && step < small_steps + bands) {
    gpu_.renderer->prepare_picture(picture.first, picture.second, sampled(true),
                                   static_cast<std::uint32_t>(step - small_steps), bands);
    return done ? Preparation::Ready : Preparation::Pending;
  }
  const WarmUpPass pass = step < small_steps ? kSmallWarmUpPasses[step] : kFullSizeWarmUpPass;
  if (pass.clear_only) {
    gpu_.renderer->prepare_picture(kSmallWarmUpSide, kSmallWarmUpSide, sampled(pass.single), 0, 1);
    return done ? Preparation::Ready : Preparation::Pending;
  }
  draw_warm_up_scene(*gpu_.renderer, pass, picture);
  return done ? Preparation::Ready : Preparation::Pending;
}

void Canvas3d::start_multisampled_bands(std::pair<std::uint32_t, std::uint32_t> picture) {
  multisampled_bands_left_ = target_bands(picture, kAssumedSamples);
  multisampled_bands_of_ = *multisampled_bands_left_;
  first_prepared_picture_shown_ = false;
}

bool Canvas3d::prepare_multisampled_band() {
  if (!multisampled_bands_left_ || *multisampled_bands_left_ == 0 || !gpu_.renderer) return false;
  const std::uint32_t band = multisampled_bands_of_ - *multisampled_bands_left_;
  gpu_.renderer->prepare_picture(preparing_for_.first, preparing_for_.second, sampled(false), band,
                                 multisampled_bands_of_);
  --*multisampled_bands_left_;
  return true;
}

bool Canvas3d::prepare(glm::vec2 size, float pixels_per_point) {
  // At once, whatever a warm-up does meanwhile (the warm-up itself prepares
  // this way).
  Preparation step = Preparation::Pending;
  while (step == Preparation::Pending) step = next_preparation_step(size, pixels_per_point);
  if (step != Preparation::Ready) return false;
  while (prepare_multisampled_band()) {
  }
  // The next frame is at rest: it draws into the multisampled target (and
  // a warm-up thread leaves its variants in the disk cache).
  draw_warm_up_scene(*gpu_.renderer, {.faces = true, .edges = true}, preparing_for_);
  return true;
}

std::uint64_t Canvas3d::picture_handle() const {
  return gpu_.renderer ? gpu_.renderer->picture_handle() : 0;
}

bool Canvas3d::present(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
  return gpu_.renderer && gpu_.renderer->present(x, y, width, height);
}

}  // namespace dorvek
