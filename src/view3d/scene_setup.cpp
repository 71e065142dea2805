/*
 * Answers the questions asked of a scene around a frame: whether it must be rebuilt, how large it
 * is, which section-box faces cut something, and where the camera goes to show what is visible.
 * Model boxes are 64-bit feet, while scene boxes are 32-bit and relative to the scene origin held
 * in the view state. Bounds and cut faces are cached in that state under keys made from what they
 * depend on, such as the model revision. Historical elements take part when the state lists their
 * ids.
 */
#include "src/view3d/scene_setup.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "src/view3d/camera_framing.hpp"
#include "src/view3d/world_triangle.hpp"

namespace dorvek {

namespace {

void grow(SceneBox& box, const SceneBox& other) {
  box.min = glm::min(box.min, other.min);
  box.max = glm::max(box.max, other.max);
}

bool finite_box(const glm::vec3& min, const glm::vec3& max) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(min[i]) || !std::isfinite(max[i])) return false;
  return true;
}

}  // namespace

std::uint64_t hidden_wall_fingerprint(const SceneModel& model,
                                      const std::unordered_set<std::int64_t>& hidden) {
  // Addition does not depend on order, so two sets with the same ids agree however the unordered
  // set iterates. Overflow wraps harmlessly in unsigned arithmetic. Ids that are not walls, or not
  // among the current elements, add nothing, so hiding a door leaves the value unchanged.
  std::uint64_t h = 0;
  for (const std::int64_t id : hidden) {
    const SceneElement* e = model.find_element(id);
    if (e && e->is_wall) h += std::rotl(static_cast<std::uint64_t>(id) * 0x9e3779b97f4a7c15ull, 17);
  }
  return h;
}

bool scene_needs_rebuild(const View3dState& state, const SceneModel& model,
                         const std::unordered_set<std::int64_t>& hidden) {
  const SceneKey key{model.revision, hidden_wall_fingerprint(model, hidden)};
  // With no key stored yet, a rebuild is due. The key is compared here but not stored, so the
  // answer stays true until the state's key changes.
  return !state.scene_key || *state.scene_key != key;
}

SceneBox scene_bounds(View3dState& state, const SceneModel& model) {
  if (!state.bounds_cache || state.bounds_cache->revision != model.revision)
    state.bounds_cache = BoundsCache{model.revision, state.to_scene(model.all_elements_box())};
  SceneBox box = state.bounds_cache->box;
  // This must stay a reference to the cached optional: after the refresh below assigns a new
  // value, the last use of walls reads that new box. A copy would still hold the old one.
  const auto& walls = state.wall_bounds_cache;
  if (!walls || walls->revision != state.wall_solids_revision ||
      walls->count != state.wall_solids.size() || walls->origin != state.scene_origin) {
    // The box starts absent rather than zero, since a zero box would pull the scene origin into
    // the bounds. It stays absent when no wall solid has a usable box.
    WallSolidsBoundsCache fresh{state.wall_solids_revision, state.wall_solids.size(),
                                state.scene_origin, std::nullopt};
    for (const auto& [id, solid] : state.wall_solids)
      if (const ModelBox b = placed_mesh_box(solid.mesh, solid.transform); box_is_usable(b)) {
        const SceneBox placed = state.to_scene(b);
        if (fresh.box)
          grow(*fresh.box, placed);
        else
          fresh.box = placed;
      }
    state.wall_bounds_cache = std::move(fresh);
  }
  if (walls->box) grow(box, *walls->box);
  for (const std::int64_t id : state.element_ids)
    if (const auto it = model.historical_elements.find(id);
        it != model.historical_elements.end() && box_is_usable(it->second.box))
      grow(box, state.to_scene(it->second.box));
  return box;
}

std::uint8_t section_cut_faces(View3dState& state, const SceneModel& model,
                               const Frame3dParams& params,
                               const std::unordered_set<std::int64_t>& hidden) {
  if (params.clip_active != 1) return 0;
  std::uint64_t k = id_sets_fingerprint({}, hidden) ^ model.revision;
  const float* m = glm::value_ptr(params.clip);
  // Rotating before each XOR makes the position of a matrix entry count, so swapping two entries
  // changes the key. Comparing bit patterns means that 0 and -0 give different keys, which costs
  // one recomputation.
  for (int i = 0; i < 16; ++i) k = std::rotl(k, 7) ^ std::bit_cast<std::uint32_t>(m[i]);
  if (state.cut_faces_cache && state.cut_faces_cache->first == k)
    return state.cut_faces_cache->second;
  const auto caps = section_box_caps(params.clip);
  std::uint8_t mask = 0;
  const auto count = [&](const SceneElement& e) {
    // An element that places no mesh has an infinite minimum and is skipped here, before its box
    // is converted.
    if (!std::isfinite(e.box.min[0]) || hidden.contains(e.id) || e.category_label == "Топография")
      return;
    const SceneBox b = element_scene_box(state, e);
    for (int i = 0; i < 6; ++i) {
      const glm::vec3 n(caps[i].plane);
      glm::vec3 lo, hi;
      // Picks the box corners lying least far (lo) and farthest (hi) along the normal; the plane
      // passes through the box when they fall on opposite sides. For normal (1, 0, 0) and w = -5,
      // a box with x from 2 to 8 gives -3 and 3, so the bit is set. A box from 5 to 8 gives 0 and
      // 3: touching does not count.
      for (int a = 0; a < 3; ++a) {
        lo[a] = n[a] > 0 ? b.min[a] : b.max[a];
        hi[a] = n[a] > 0 ? b.max[a] : b.min[a];
      }
      if (glm::dot(n, lo) + caps[i].plane.w < 0 && glm::dot(n, hi) + caps[i].plane.w > 0)
        mask |= std::uint8_t(1u << i);
    }
  };
  for (const auto& [id, e] : model.elements) {
    // 0x3f has all six face bits set, so no further element can change the mask.
    if (mask == 0x3f) break;
    count(e);
  }
  for (const std::int64_t id : state.element_ids) {
    if (mask == 0x3f) break;
    if (const auto it = model.historical_elements.find(id); it != model.historical_elements.end())
      count(it->second);
  }
  state.cut_faces_cache = {k, mask};
  return mask;
}

void extend_fit_bounds(const std::array<double, 3>& o, const std::optional<SceneBox>& limit,
                       glm::vec3& min, glm::vec3& max, const ModelBox& e) {
  glm::vec3 lo, hi;
  for (int i = 0; i < 3; ++i) {
    // Subtract in 64 bits, then narrow. Near 1,000,000 adjacent floats are 0.0625 apart, so
    // narrowing first would lose a hundredth of a foot.
    lo[i] = static_cast<float>(e.min[i] - o[i]);
    hi[i] = static_cast<float>(e.max[i] - o[i]);
  }
  if (limit) {
    lo = glm::max(lo, limit->min);
    hi = glm::min(hi, limit->max);
  }
  // An element outside the limit comes out inverted and is dropped: x from 5 to 8 cut to 0 to 4
  // gives lo 5 and hi 4. Empty boxes fail the finite test.
  if (!finite_box(lo, hi) || lo.x > hi.x || lo.y > hi.y || lo.z > hi.z) return;
  min = glm::min(min, lo);
  max = glm::max(max, hi);
}

void fit_to_visible(const View3dState& state, View3d& view, const SceneModel& model,
                    const std::unordered_set<std::int64_t>& hidden,
                    std::span<const ModelBox> beside) {
  std::optional<SceneBox> limit;
  if (view.section_box) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    SceneBox l{glm::vec3(inf), glm::vec3(-inf)};
    // The limit is the axis-aligned box around all eight corners, so for a turned section box it
    // is looser than the box itself.
    for (unsigned bits = 0; bits < 8; ++bits)
      grow(l, {view.section_box->corner(bits), view.section_box->corner(bits)});
    limit = l;
  }
  constexpr float inf = std::numeric_limits<float>::infinity();
  glm::vec3 min(inf), max(-inf);
  for (const auto& [id, e] : model.elements)
    if (!hidden.contains(id)) extend_fit_bounds(state.scene_origin, limit, min, max, e.box);
  for (const std::int64_t id : state.element_ids)
    if (const auto it = model.historical_elements.find(id); it != model.historical_elements.end())
      extend_fit_bounds(state.scene_origin, limit, min, max, it->second.box);
  for (const ModelBox& b : beside) extend_fit_bounds(state.scene_origin, limit, min, max, b);
  // Leaving before the flags are cleared keeps a pending fit or reset request as it was, along
  // with the camera target.
  if (!finite_box(min, max)) return;
  view.fit_requested = false;
  view.reset_requested = false;
  view.target = (min + max) * 0.5f;
  // zoom_to_box works in model coordinates: hand it R with the origin added back.
  ModelBox r;
  for (int i = 0; i < 3; ++i) {
    r.min[i] = double(min[i]) + state.scene_origin[i];
    r.max[i] = double(max[i]) + state.scene_origin[i];
  }
  zoom_to_box(state, view, r);
}

}  // namespace dorvek
