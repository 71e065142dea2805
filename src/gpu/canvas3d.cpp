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
    PictureRequest request;
    request.size_mode = frame.size_mode;
    request.pixel_budget = frame.pixel_budget;
    request.single_sample = frame.single_sample;
    stats_.last_status =
        gpu_.renderer->render(frame.picture_width, frame.picture_height, frame.params, request);
  }
  return frame;
}

namespace {

// The warm-up pictures, one a call. Small ones first: the first draw of
// each pass compiles its shader variants, whatever the size. Then the
// target of the canvas's size, cleared a band of rows a call (its storage is
// the larger cost, paid where it is first written), and last the faces with
// their edges at that size, as a model's first picture draws them.
struct WarmUpPass {
  bool faces = false, edges = false, small = false;
  bool clear_only = false;  // the target cleared, nothing drawn or resolved
};
// A context's first clear starts the rasteriser's threads, apart from the
// first resolve and the first draws, each of which has its own shaders.
constexpr WarmUpPass kSmallWarmUpPasses[] = {{.small = true, .clear_only = true},
                                             {.faces = false, .edges = false, .small = true},
                                             {.faces = true, .edges = false, .small = true},
                                             {.faces = false, .edges = true, .small = true}};
constexpr WarmUpPass kFullSizeWarmUpPass{.faces = true, .edges = true, .small = false};
// Samples of the target cleared by one call (four to a pixel): a band of a
// 1200 x 800 canvas is an eighth of it.
constexpr std::uint64_t kTargetBandSamples = std::uint64_t{1} << 19;
constexpr std::uint64_t kAssumedSamples = 4;

std::uint32_t target_bands(std::pair<std::uint32_t, std::uint32_t> picture) {
  const std::uint64_t samples = std::uint64_t{picture.first} * picture.second * kAssumedSamples;
  return static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>((samples + kTargetBandSamples - 1) / kTargetBandSamples, 1,
                                std::max<std::uint32_t>(picture.second, 1)));
}

constexpr std::uint32_t kSmallWarmUpSide = 64;

}  // namespace

Canvas3d::Preparation Canvas3d::prepare_step(glm::vec2 size, float pixels_per_point) {
  if (shader_warm_up_under_way()) return Preparation::Waiting;
  return next_preparation_step(size, pixels_per_point);
}

Canvas3d::Preparation Canvas3d::next_preparation_step(glm::vec2 size, float pixels_per_point) {
  if (!gpu_.renderer) {
    gpu_.renderer = create_gl_renderer3d(gpu_.limits, gpu_.error);
    if (!gpu_.renderer) return Preparation::Failed;
    next_warm_up_pass_ = 0;
    return Preparation::Pending;
  }
  // A picture of the size the first frame asks for (the same rounding).
  const std::pair<std::uint32_t, std::uint32_t> picture{
      canvas_picture_side(size.x, pixels_per_point), canvas_picture_side(size.y, pixels_per_point)};
  if (picture != preparing_for_) {
    preparing_for_ = picture;
    next_warm_up_pass_ = 0;
  }
  // Steps: the small passes, the target's bands, the full-size pass.
  const std::size_t small_steps = std::size(kSmallWarmUpPasses);
  const std::uint32_t bands = target_bands(picture);
  const std::size_t steps = small_steps + bands + 1;
  if (next_warm_up_pass_ >= steps) return Preparation::Ready;
  const std::size_t step = next_warm_up_pass_++;
  const bool done = next_warm_up_pass_ >= steps;
  if (step >= small_steps && step < small_steps + bands) {
    gpu_.renderer->prepare_picture(picture.first, picture.second, PictureRequest{},
                                   static_cast<std::uint32_t>(step - small_steps), bands);
    return done ? Preparation::Ready : Preparation::Pending;
  }
  const WarmUpPass pass = step < small_steps ? kSmallWarmUpPasses[step] : kFullSizeWarmUpPass;
  if (pass.clear_only) {
    gpu_.renderer->prepare_picture(kSmallWarmUpSide, kSmallWarmUpSide, PictureRequest{}, 0, 1);
    return done ? Preparation::Ready : Preparation::Pending;
  }
  Frame3dParams params;
  params.show_faces = pass.faces;
  params.show_edges = pass.edges;
  // The made-up scene is dropped again within the call, so that whatever
  // the host draws next finds no stray batches.
  gpu_.renderer->upload(warm_up_scene());
  gpu_.renderer->render(pass.small ? kSmallWarmUpSide : picture.first,
                        pass.small ? kSmallWarmUpSide : picture.second, params, PictureRequest{});
  gpu_.renderer->upload(Scene3d{});
  return done ? Preparation::Ready : Preparation::Pending;
}

bool Canvas3d::prepare(glm::vec2 size, float pixels_per_point) {
  // At once, whatever a warm-up does meanwhile (the warm-up itself prepares
  // this way).
  Preparation step = Preparation::Pending;
  while (step == Preparation::Pending) step = next_preparation_step(size, pixels_per_point);
  return step == Preparation::Ready;
}

std::uint64_t Canvas3d::picture_handle() const {
  return gpu_.renderer ? gpu_.renderer->picture_handle() : 0;
}

bool Canvas3d::present(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
  return gpu_.renderer && gpu_.renderer->present(x, y, width, height);
}

}  // namespace dorvek
