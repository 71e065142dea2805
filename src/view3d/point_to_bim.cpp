/*
 * Measures how far a clicked point of a point cloud lies from the nearest shown element.
 * measure_point_to_bim collects the cloud points near the click, ordered by their distance from it
 * on screen, takes the first that the model does not hide, and then searches the elements'
 * triangles for the shortest distance to it. The sight test works in scene coordinates in single
 * precision, the distance in model coordinates in double precision, so a candidate carries both
 * positions. See-through materials let the sight line pass but still count as surfaces to measure
 * to.
 */
#include "src/view3d/point_to_bim.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/point_cloud/point_cloud.hpp"
#include "src/view3d/camera_framing.hpp"
#include "src/view3d/triangle_distance.hpp"
#include "src/view3d/view3d.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

namespace {

using DVec3 = glm::dvec3;

// One cloud point near the click. scene serves the sight line, model the distance, and ndc leads
// back to the place on the near plane from which the point is seen.
struct PointCandidate {
  std::uint64_t cloud_id = 0;
  float distance2 = 0;  // squared screen distance to the click
  glm::vec2 ndc{0.0f};
  float depth = 0;  // z / w
  glm::vec3 scene{0.0f};
  DVec3 model{0.0};
};

// Floats by their total order, so that NaN never breaks the sort.
int total_order(float a, float b) {
  // Read as integers, negative floats run backwards, since a larger magnitude has larger bits.
  // Flipping all but the sign bit turns them round: −2 falls below −1, −0 just below 0, and a NaN
  // gets a fixed place beyond the infinities, where a plain < would give the sort no consistent
  // order.
  auto key = [](float f) {
    const auto bits = std::bit_cast<std::int32_t>(f);
    return bits < 0 ? bits ^ 0x7fffffff : bits;
  };
  const std::int32_t ka = key(a), kb = key(b);
  return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

bool in_unit_cube(const DVec3& c) {
  return c.x >= 0 && c.x <= 1 && c.y >= 0 && c.y <= 1 && c.z >= 0 && c.z <= 1;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::ranges::any_of(
      words, [&](std::string_view w) { return text.find(w) != std::string_view::npos; });
}

// The placed meshes of an element as the view draws it: a wall drawn by its
// joined layer solid stands for its own meshes.
template <typename Visit>
void for_each_placed_mesh(const View3dState& state, const SceneModel& model,
                          const SceneElement& element, Visit&& visit) {
  if (const auto solid = state.wall_solids.find(element.id); solid != state.wall_solids.end()) {
    visit(solid->second.mesh, solid->second.transform);
    return;
  }
  const auto& meshes = model.geometry->meshes;
  for (const auto& part : element.parts)
    if (part.mesh_index < meshes.size()) visit(meshes[part.mesh_index], part.transform);
}

// The shown elements in walk order: the current ones, then the historical
// ones the view also shows, without the hidden ones.
template <typename Visit>
void for_each_shown_element(const View3dState& state, const SceneModel& model,
                            const HiddenSet& hidden, Visit&& visit) {
  // An element found in both places is visited twice; the callers take a minimum or a logical or,
  // so the repeat changes nothing.
  for (const auto& [id, element] : model.elements)
    if (!hidden.contains(id)) visit(element);
  for (const std::int64_t id : state.element_ids)
    if (const auto it = model.historical_elements.find(id);
        it != model.historical_elements.end() && !hidden.contains(id))
      visit(it->second);
}

// Slab test of the segment against a box; the entry distance is clamped at
// 0 and must lie below the segment's end.
bool segment_meets_box(const SightSegment& s, const SceneBox& box) {
  float t0 = 0.0f, t1 = std::numeric_limits<float>::infinity();
  for (int i = 0; i < 3; ++i) {
    const float inv = 1.0f / s.direction[i];
    float a = (box.min[i] - s.origin[i]) * inv, b = (box.max[i] - s.origin[i]) * inv;
    if (a > b) std::swap(a, b);
    // Starting in a face's plane with no movement along that axis gives 0 × ∞, a NaN. It is
    // skipped and leaves the bound as it was, where ray_enters_box gives up at once.
    if (!std::isnan(a)) t0 = std::max(t0, a);
    if (!std::isnan(b)) t1 = std::min(t1, b);
  }
  return !(t1 < t0) && t0 < s.max_distance;
}

// The material of vertex `v`: that of the last run that began at or before
// it; none before the first run.
std::optional<std::int64_t> material_of_vertex(const quelmar::GeometryMesh& mesh, std::uint32_t v) {
  std::optional<std::int64_t> found;
  for (const auto& run : mesh.material_runs) {
    // Stopping here relies on runs sorted by first_vertex: with runs starting at 0 and 30, vertex
    // 29 gets the first material and vertex 30 the second.
    if (run.first_vertex > v) break;
    found = run.material_id;
  }
  return found;
}

double box_distance2(const DVec3& p, const std::array<double, 3>& lo,
                     const std::array<double, 3>& hi) {
  double d2 = 0;
  for (int i = 0; i < 3; ++i) {
    // The gap on one axis, 0 between the faces: with faces at 2 and 4, a point at 5 gives 1. The
    // squared sum is never more than that to a point inside the box, which lets nearest_element
    // skip by it.
    const double d = std::max({lo[i] - p[i], 0.0, p[i] - hi[i]});
    d2 += d * d;
  }
  return d2;
}

// A corner of a triangle being clipped: model position and clip position.
struct ClipVertex {
  DVec3 model;
  DVec3 clip;
};

// Clips the polygon to the side of one cube face that is inside.
std::vector<ClipVertex> clip_polygon(const std::vector<ClipVertex>& polygon, int axis, bool upper) {
  std::vector<ClipVertex> out;
  const auto inside = [&](const ClipVertex& v) {
    return upper ? v.clip[axis] <= 1.0 : v.clip[axis] >= 0.0;
  };
  const double bound = upper ? 1.0 : 0.0;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const ClipVertex& a = polygon[i];
    const ClipVertex& b = polygon[(i + 1) % polygon.size()];
    const bool in_a = inside(a), in_b = inside(b);
    if (in_a) out.push_back(a);
    if (in_a != in_b) {
      // One end is inside and the other not, so the divisor is never 0. From −0.5 to 0.5 across
      // the bound 0, t = 0.5; the same t cuts the model position, which spares inverting the
      // transform.
      const double t = (bound - a.clip[axis]) / (b.clip[axis] - a.clip[axis]);
      out.push_back({a.model + (b.model - a.model) * t, a.clip + (b.clip - a.clip) * t});
    }
  }
  return out;
}

// Squared distance from p to the part of the triangle inside the clip
// (the unit cube in clip coordinates); none when nothing of it is inside.
std::optional<double> clipped_triangle_distance2(const DVec3& p, const glm::dmat4& clip,
                                                 const DVec3 (&corners)[3]) {
  std::vector<ClipVertex> polygon;
  for (const DVec3& corner : corners)
    polygon.push_back({corner, DVec3(clip * glm::dvec4(corner, 1.0))});
  if (std::ranges::all_of(polygon, [](const ClipVertex& v) { return in_unit_cube(v.clip); }))
    return closest_point_triangle_distance_sq(p, corners[0], corners[1], corners[2]);
  for (int axis = 0; axis < 3; ++axis) {
    // All corners beyond one face means that no part can be inside. Corners beyond different faces
    // prove nothing, so those triangles go on to the cutting.
    if (std::ranges::all_of(polygon, [&](const ClipVertex& v) { return v.clip[axis] < 0; }) ||
        std::ranges::all_of(polygon, [&](const ClipVertex& v) { return v.clip[axis] > 1; }))
      return std::nullopt;
  }
  // Each cut works on what the last one left, and adds at most one corner to a convex outline.
  // Fewer than three corners mean nothing is left to measure.
  for (int axis = 0; axis < 3 && polygon.size() >= 3; ++axis) {
    polygon = clip_polygon(polygon, axis, false);
    if (polygon.size() >= 3) polygon = clip_polygon(polygon, axis, true);
  }
  if (polygon.size() < 3) return std::nullopt;
  double best = std::numeric_limits<double>::infinity();
  // The outline is convex, so a fan from corner 0 covers it: five corners give the triangles
  // 0-1-2, 0-2-3 and 0-3-4.
  for (std::size_t i = 1; i + 1 < polygon.size(); ++i)
    best = std::min(best, closest_point_triangle_distance_sq(p, polygon[0].model, polygon[i].model,
                                                             polygon[i + 1].model));
  return best;
}

std::vector<PointCandidate> cloud_candidates(const View3dState& state, const glm::mat4& M,
                                             const std::optional<glm::mat4>& clip,
                                             std::span<const PointCloud> clouds,
                                             const ScreenRect& rect, glm::vec2 click) {
  std::vector<PointCandidate> candidates;
  for (const PointCloud& cloud : clouds) {
    if (cloud.visible != 1 || !(cloud.opacity > 0.0f)) continue;
    // The catch radius grows with the point size and is never below 10 points: size 4 gives 10,
    // size 30 gives 16.
    const float r = std::max(cloud.point_size * 0.5f + 1.0f, 10.0f);
    // Takes the points in steps of display_step, but at least 1, or the loop would never advance.
    const std::size_t step = std::max<std::uint64_t>(cloud.display_step, 1);
    for (std::size_t i = 0; i < cloud.points.size(); i += step) {
      const CloudPoint& point = cloud.points[i];
      const std::array<double, 3> model_point = cloud.transform.apply(point.x, point.y, point.z);
      const glm::vec3 s = state.to_scene(model_point);
      const glm::vec4 h = M * glm::vec4(s, 1.0f);
      // Must come before the division by w. It also drops points outside the depth range, which
      // runs from 0 to w.
      if (!std::isfinite(h.x) || !std::isfinite(h.y) || !std::isfinite(h.z) ||
          !std::isfinite(h.w) || h.w <= 0.0001f || h.z < 0 || h.z > h.w)
        continue;
      const glm::vec3 n = glm::vec3(h) / h.w;
      const glm::vec2 screen(rect.min.x + (n.x + 1.0f) * 0.5f * rect.width(),
                             rect.min.y + (1.0f - n.y) * 0.5f * rect.height());
      const glm::vec2 d = screen - click;
      const float d2 = glm::dot(d, d);
      if (!(d2 <= r * r)) continue;
      // The catch circle can reach over the canvas edge, where a point is not seen.
      if (screen.x < rect.min.x || screen.x > rect.max.x || screen.y < rect.min.y ||
          screen.y > rect.max.y)
        continue;
      if (!clip_keeps(clip, s)) continue;
      if (cloud.point_color(i)[3] < 13) continue;
      candidates.push_back({cloud.points_id, d2, glm::vec2(n), n.z, s,
                            DVec3(model_point[0], model_point[1], model_point[2])});
    }
  }
  std::ranges::sort(candidates, [](const PointCandidate& a, const PointCandidate& b) {
    if (const int by_distance = total_order(a.distance2, b.distance2); by_distance != 0)
      return by_distance < 0;
    // At the same distance from the click the point nearer the camera comes first.
    return total_order(a.depth, b.depth) < 0;
  });
  return candidates;
}

// The nearest shown element to P and the squared distance, in feet.
std::optional<std::pair<std::int64_t, double>> nearest_element(
    const View3dState& state, const SceneModel& model, const HiddenSet& hidden, const DVec3& P,
    const std::optional<glm::dmat4>& clip) {
  struct Entry {
    double box_distance2;
    const SceneElement* element;
  };
  std::vector<Entry> entries;
  for_each_shown_element(state, model, hidden, [&](const SceneElement& element) {
    if (element.parts.empty() || !box_is_usable(element.box)) return;
    entries.push_back({box_distance2(P, element.box.min, element.box.max), &element});
  });
  std::ranges::sort(entries, [](const Entry& a, const Entry& b) {
    return a.box_distance2 != b.box_distance2 ? a.box_distance2 < b.box_distance2
                                              : a.element->id < b.element->id;
  });
  double best = std::numeric_limits<double>::infinity();
  std::optional<std::int64_t> best_id;
  for (const Entry& entry : entries) {
    // Entries come nearest box first, so once a box is farther than the best hit the rest are too.
    // This holds only while an element's box encloses the meshes visited for it; a box too small
    // could end the search early.
    if (best < entry.box_distance2) break;
    for_each_placed_mesh(
        state, model, *entry.element,
        [&](const quelmar::GeometryMesh& mesh, const quelmar::Transform& placement) {
          const std::size_t vertex_count = mesh.vertex_count();
          // Stays in model coordinates and double precision, unlike the corners of the sight test,
          // because P and the boxes are in model coordinates.
          const auto corner = [&](std::uint32_t i) {
            const quelmar::Vec3 p = placement.apply_point(
                {mesh.positions[3 * i], mesh.positions[3 * i + 1], mesh.positions[3 * i + 2]});
            return DVec3(p[0], p[1], p[2]);
          };
          for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            const std::uint32_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1],
                                i2 = mesh.indices[t + 2];
            if (i0 >= vertex_count || i1 >= vertex_count || i2 >= vertex_count) continue;
            const DVec3 corners[3] = {corner(i0), corner(i1), corner(i2)};
            const std::array<double, 3> lo{std::min({corners[0].x, corners[1].x, corners[2].x}),
                                           std::min({corners[0].y, corners[1].y, corners[2].y}),
                                           std::min({corners[0].z, corners[1].z, corners[2].z})};
            const std::array<double, 3> hi{std::max({corners[0].x, corners[1].x, corners[2].x}),
                                           std::max({corners[0].y, corners[1].y, corners[2].y}),
                                           std::max({corners[0].z, corners[1].z, corners[2].z})};
            // Saves the costlier distance by the triangle's own box; the part left by a clip lies
            // inside that box too.
            if (best < box_distance2(P, lo, hi)) continue;
            const std::optional<double> d2 =
                clip ? clipped_triangle_distance2(P, *clip, corners)
                     : std::optional<double>(closest_point_triangle_distance_sq(
                           P, corners[0], corners[1], corners[2]));
            if (d2 && *d2 < best) {
              best = *d2;
              best_id = entry.element->id;
            }
          }
        });
  }
  if (!best_id) return std::nullopt;
  return std::pair{*best_id, best};
}

}  // namespace

// Three ways to count as see-through, tried in turn: the fourth colour value, a word in the name,
// and last the id. With a fourth value of 255, id 27 without a name is see-through, while id 27
// named Concrete is not.
bool material_is_see_through(const SceneModel& model, std::int64_t material_id) {
  const auto& g = *model.geometry;
  if (const auto colour = g.materials.find(material_id);
      colour != g.materials.end() && colour->second[3] <= 249)
    return true;
  const std::string* name = quelmar::find_name(g, material_id);
  const std::string lower = name == nullptr ? std::string() : to_lower_unicode(*name);
  if (contains_any(lower, {"стекл", "glass", "источник света", "light source"})) return true;
  // Revit's default templates give glass these ids; other files reuse them
  // for anything, so they count only for a material without a name.
  const bool glass_id =
      material_id == 27 || material_id == 274493 || material_id == 331392 || material_id == 332409;
  return glass_id && lower.empty();
}

bool triangles_block_segment(const SightSegment& segment, const std::optional<glm::mat4>& clip,
                             const View3dState& state, const SceneModel& model,
                             const quelmar::GeometryMesh& mesh,
                             const quelmar::Transform& placement) {
  const std::size_t vertex_count = mesh.vertex_count();
  const auto corner = [&](std::uint32_t i) {
    const quelmar::Vec3 p = placement.apply_point(
        {mesh.positions[3 * i], mesh.positions[3 * i + 1], mesh.positions[3 * i + 2]});
    return state.to_scene(std::array<double, 3>{p[0], p[1], p[2]});
  };
  // A vertex without a material counts as opaque, so meshes without material runs block the view.
  const auto opaque = [&](std::uint32_t vertex) {
    const std::optional<std::int64_t> material = material_of_vertex(mesh, vertex);
    return !material || !material_is_see_through(model, *material);
  };
  const glm::vec3& o = segment.origin;
  const glm::vec3& u = segment.direction;
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const std::uint32_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
    if (i0 >= vertex_count || i1 >= vertex_count || i2 >= vertex_count) continue;
    const std::optional<float> hit = ray_triangle(o, u, corner(i0), corner(i1), corner(i2));
    if (!hit || !(*hit < segment.max_distance) || !clip_keeps(clip, o + *hit * u)) continue;
    // Asked last, because the material means a walk through the runs and a search of the name. One
    // see-through corner is enough to let the line pass through the triangle.
    if (opaque(i0) && opaque(i1) && opaque(i2)) return true;
  }
  return false;
}

bool element_blocks_segment(const SightSegment& segment, const std::optional<glm::mat4>& clip,
                            const View3dState& state, const SceneModel& model,
                            const HiddenSet& hidden, const SceneElement& element) {
  if (hidden.contains(element.id)) return false;
  if (!segment_meets_box(segment, element_scene_box(state, element))) return false;
  bool blocks = false;
  for_each_placed_mesh(state, model, element,
                       [&](const quelmar::GeometryMesh& mesh, const quelmar::Transform& placement) {
                         // The visitor cannot end the walk, so once something blocks, the
                         // remaining meshes are passed over by the short circuit.
                         blocks = blocks || triangles_block_segment(segment, clip, state, model,
                                                                    mesh, placement);
                       });
  return blocks;
}

bool sight_line_blocked(const View3dState& state, const SceneModel& model, const HiddenSet& hidden,
                        const std::optional<glm::mat4>& clip, const glm::vec3& from,
                        const glm::vec3& to) {
  const glm::vec3 d = to - from;
  const float length = glm::length(d);
  const float inverse = 1.0f / length;
  // Two points in one place give an infinite inverse, and a NaN fails as well: without a direction
  // nothing is taken to block.
  if (!(std::isfinite(inverse) && inverse > 0.0f)) return false;
  // The target point itself never blocks.
  const SightSegment segment{from, d * inverse, length - 0.001f};
  bool blocked = false;
  for_each_shown_element(state, model, hidden, [&](const SceneElement& element) {
    blocked = blocked || element_blocks_segment(segment, clip, state, model, hidden, element);
  });
  return blocked;
}

PointToBimResult measure_point_to_bim(const View3dState& state, const View3d& view,
                                      const SceneModel& model, const HiddenSet& hidden,
                                      std::span<const PointCloud> clouds, const ScreenRect& rect,
                                      glm::vec2 click) {
  if (!state.clouds_shown || !(rect.width() > 0) || !(rect.height() > 0)) return {};
  if (click.x < rect.min.x || click.x > rect.max.x || click.y < rect.min.y || click.y > rect.max.y)
    return {};
  const glm::mat4 M = view.view_projection(rect.width() / rect.height());
  const glm::mat4 M_inverse = glm::inverse(M);
  const std::optional<glm::mat4> clip = view.active_clip();
  const std::vector<PointCandidate> candidates =
      cloud_candidates(state, M, clip, clouds, rect, click);
  if (candidates.empty()) return {};

  const PointCandidate* chosen = nullptr;
  // Faces hide points only when the model is shown, fully opaque and not drawn as edges alone;
  // otherwise the candidate nearest the click is taken without a sight test.
  const bool model_hides = state.model_opacity >= 1.0f &&
                           view.visual_style != VisualStyle::EdgesOnly && state.model_shown;
  if (!model_hides) {
    chosen = &candidates.front();
  } else {
    for (const PointCandidate& candidate : candidates) {
      // Goes back from the candidate's own place on screen, not from the click, to depth 0 on the
      // near plane, so the sight line runs along the ray on which the point is seen.
      const glm::vec4 near = M_inverse * glm::vec4(candidate.ndc, 0.0f, 1.0f);
      const glm::vec3 from = glm::vec3(near) / near.w;
      if (!sight_line_blocked(state, model, hidden, clip, from, candidate.scene)) {
        chosen = &candidate;
        break;
      }
    }
  }
  if (!chosen) return {};

  // The clip in model coordinates: the scene shift, then the clip.
  std::optional<glm::dmat4> model_clip;
  if (clip) {
    const glm::dmat4 shift =
        glm::translate(glm::dmat4(1.0),
                       -DVec3(state.scene_origin[0], state.scene_origin[1], state.scene_origin[2]));
    // The right-hand matrix acts first, so the shift must stand there: with an origin x of 100,
    // model x 103 becomes scene x 3, and only then does the clip apply.
    model_clip = glm::dmat4(*clip) * shift;
  }
  // Searched from the point in all directions, so the element may lie outside the picture or
  // behind the point.
  const auto nearest = nearest_element(state, model, hidden, chosen->model, model_clip);
  if (!nearest) return {};
  PointToBimResult result;
  result.found = true;
  result.cloud_id = chosen->cloud_id;
  result.model_position = {chosen->model.x, chosen->model.y, chosen->model.z};
  result.element_id = nearest->first;
  // From squared feet to millimetres: 0.25 gives 0.5 ft, which is 152.4 mm.
  result.distance_mm = std::sqrt(nearest->second) * 304.8;
  return result;
}

}  // namespace dorvek
