#include "src/gpu/canvas3d.hpp"

#include <bit>
#include <unordered_set>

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

bool upload_scene_flags(View3dState& state, Renderer3d* renderer,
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
  if (upload_scene_flags(state, gpu_.renderer.get(), selection, hidden)) ++stats_.flag_uploads;
  if (gpu_.renderer) {
    PictureRequest request;
    request.size_mode = frame.size_mode;
    request.pixel_budget = frame.pixel_budget;
    request.single_sample = frame.single_sample;
    stats_.last_status =
        gpu_.renderer->render(frame.picture_width, frame.picture_height, frame.params, request);
  }
  return frame;
}

bool Canvas3d::prepare(glm::vec2 size, float pixels_per_point) {
  if (!gpu_.renderer) gpu_.renderer = create_gl_renderer3d(gpu_.limits, gpu_.error);
  if (!gpu_.renderer) return false;
  // An empty picture of the size the first frame asks for (the same
  // rounding), drawn as the frame would draw it.
  gpu_.renderer->render(canvas_picture_side(size.x, pixels_per_point),
                        canvas_picture_side(size.y, pixels_per_point), Frame3dParams{},
                        PictureRequest{});
  return true;
}

std::uint64_t Canvas3d::picture_handle() const {
  return gpu_.renderer ? gpu_.renderer->picture_handle() : 0;
}

bool Canvas3d::present(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
  return gpu_.renderer && gpu_.renderer->present(x, y, width, height);
}

}  // namespace dorvek
