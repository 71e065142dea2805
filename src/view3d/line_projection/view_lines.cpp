/*
 * Projects a 3D view of the model to flat line segments in millimetres. The main function copies
 * the view into a Camera, then walks the meshes with two callbacks: one accepts or declines an
 * element and notes whether it is vegetation, the other sends the mesh's stored edges and then its
 * silhouette edges through Projector. What survives clipping, projection and the length test is
 * added unless an equal line is already there. Nothing is hidden behind anything else: no step
 * compares the depths of different edges.
 */
#include "src/view3d/line_projection/view_lines.hpp"

#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_set>

#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

#include "quelmar/base/units.hpp"
#include "src/export/mesh_walk/export_walk.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/view3d/line_projection/silhouette_edges.hpp"

namespace dorvek {

namespace {

using quelmar::kMillimetresPerFoot;
// A thousand triangles; vegetation meshes above this are left out entirely.
constexpr std::size_t kVegetationMaxIndices = 3000;
// In perspective a point must lie further than this in front of the eye, which also keeps the
// division by depth away from zero and negative values.
constexpr float kNearestDepthFt = 0.1f;
constexpr double kShortestMm = 0.5;
constexpr float kClipSlack = 0.001f;

// Whole millimetres, halves away from zero, NaN as 0, saturated.
std::int64_t whole_mm(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  // This is 2^63, the first double too large for the type; converting it or anything beyond would
  // be undefined, hence the limits on both sides.
  if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// A drawn line without direction, its ends rounded to whole millimetres; used only to recognise
// duplicates, never as output.
struct LineKey {
  std::int64_t v[4];
  bool operator==(const LineKey& o) const {
    return v[0] == o.v[0] && v[1] == o.v[1] && v[2] == o.v[2] && v[3] == o.v[3];
  }
};

struct LineKeyHash {
  std::size_t operator()(const LineKey& k) const {
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    for (const std::int64_t x : k.v) {
      h ^= static_cast<std::uint64_t>(x) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    }
    return static_cast<std::size_t>(h);
  }
};

LineKey line_key(const DrawingPoint& a, const DrawingPoint& b) {
  std::int64_t p[2] = {whole_mm(a[0]), whole_mm(a[1])};
  std::int64_t q[2] = {whole_mm(b[0]), whole_mm(b[1])};
  // Orders the ends by x, then y, so a line drawn either way has one key: (10, 0) to (2, 5) and
  // its reverse both give {2, 5, 10, 0}.
  if (q[0] < p[0] || (q[0] == p[0] && q[1] < p[1])) std::swap(p, q);
  return {{p[0], p[1], q[0], q[1]}};
}

struct Camera {
  glm::vec3 eye{}, target{}, forward{}, right{}, up{};
  float distance = 0;
  bool orthographic = false;
  // Empty when the view has no active clip, and then no edge is tested against it.
  std::optional<glm::mat4> clip;
};

// The matrix takes the kept region to 0..1 on each axis; the slack keeps points lying on its faces
// from being lost to rounding.
bool inside_clip(const glm::mat4& clip, const glm::vec3& p) {
  const glm::vec4 c = clip * glm::vec4(p, 1.0f);
  for (int axis = 0; axis < 3; ++axis) {
    const float v = c[axis] / c.w;
    // The negated form also refuses NaN, such as 0 divided by a zero w.
    if (!(v >= -kClipSlack && v <= 1 + kClipSlack)) return false;
  }
  return true;
}

class Projector {
 public:
  // The camera is held by reference and must outlive the projector; the origin is copied.
  Projector(const Camera& camera, std::array<double, 3> origin)
      : camera_(camera), origin_(origin) {}

  // The segment of one mesh edge, or none when it is dropped; an edge with
  // an end that is not a finite point is counted in `non_finite`.
  std::optional<VectorSegment> edge(const WalkedMesh& walked, std::uint32_t i0, std::uint32_t i1,
                                    std::size_t& non_finite) const {
    const std::size_t count = walked.mesh.positions.size();
    // Tests the vertex's last coordinate; widening first keeps 3 * i from wrapping in 32 bits.
    if (3 * static_cast<std::size_t>(i0) + 2 >= count ||
        3 * static_cast<std::size_t>(i1) + 2 >= count) {
      return std::nullopt;
    }
    const glm::vec3 p = scene_point(walked, i0), q = scene_point(walked, i1);
    if (!finite(p) || !finite(q)) {
      ++non_finite;
      return std::nullopt;
    }
    // An edge is dropped here only when both ends are outside. With one end inside it is kept at
    // full length, not cut at the boundary.
    if (camera_.clip && !inside_clip(*camera_.clip, p) && !inside_clip(*camera_.clip, q)) {
      return std::nullopt;
    }
    std::optional<DrawingPoint> a = screen(p), b = screen(q);
    // In perspective, one end too near or behind the eye drops the whole edge.
    if (!a || !b) return std::nullopt;
    if (!finite_point(*a) || !finite_point(*b)) {  // a camera that is itself not finite
      ++non_finite;
      return std::nullopt;
    }
    // Drops edges seen nearly end-on, which shrink to a dot on the drawing.
    if (std::hypot((*b)[0] - (*a)[0], (*b)[1] - (*a)[1]) < kShortestMm) return std::nullopt;
    return VectorSegment{*a, *b, walked.element.id, false};
  }

 private:
  static bool finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
  }

  glm::vec3 scene_point(const WalkedMesh& walked, std::uint32_t i) const {
    const float* v = &walked.mesh.positions[3 * static_cast<std::size_t>(i)];
    const std::array<double, 3> w = place_point(walked.placement, v[0], v[1], v[2]);
    // The origin is taken off in double precision before narrowing, so a model far from zero keeps
    // its fine detail in float.
    return {static_cast<float>(w[0] - origin_[0]), static_cast<float>(w[1] - origin_[1]),
            static_cast<float>(w[2] - origin_[2])};
  }

  std::optional<DrawingPoint> screen(const glm::vec3& p) const {
    glm::vec2 s;
    if (camera_.orthographic) {
      const glm::vec3 d = p - camera_.target;
      s = {glm::dot(d, camera_.right), glm::dot(d, camera_.up)};
    } else {
      const glm::vec3 d = p - camera_.eye;
      const float depth = glm::dot(d, camera_.forward);
      if (!(depth > kNearestDepthFt)) return std::nullopt;
      // Things at the target's distance keep their true size. With `distance` 20, a point 3 ft to
      // the right at depth 40 lands at 3 * 20 / 40 = 1.5 ft.
      s = glm::vec2(glm::dot(d, camera_.right), glm::dot(d, camera_.up)) * camera_.distance / depth;
    }
    return DrawingPoint{static_cast<double>(s.x) * kMillimetresPerFoot,
                        static_cast<double>(s.y) * kMillimetresPerFoot};
  }

  const Camera& camera_;
  std::array<double, 3> origin_;
};

}  // namespace

// For callers with no use for the count of edges that were not finite.
std::vector<VectorSegment> project_view3d_lines(const ViewLineInputs& inputs) {
  std::size_t non_finite = 0;
  return project_view3d_lines(inputs, non_finite);
}

std::vector<VectorSegment> project_view3d_lines(const ViewLineInputs& in, std::size_t& non_finite) {
  // The count is per call, not added to what the caller passed in.
  non_finite = 0;
  Camera camera;
  camera.eye = in.view.eye();
  camera.target = in.view.target;
  camera.forward = normalize_or_zero(camera.target - camera.eye);
  const CameraAxes axes = in.view.camera_rotation();
  camera.right = axes.right;
  camera.up = axes.up;
  camera.distance = in.view.distance;
  camera.orthographic = in.view.orthographic;
  camera.clip = in.view.active_clip();
  // Points at the viewer, so normals facing it give a positive dot product. One direction serves
  // the whole scene, in perspective too, so outlines are chosen as if seen from far away.
  const glm::vec3 towards_eye = normalize_or_zero(camera.eye - camera.target);
  const Projector projector(camera, in.scene_origin);

  WalkSolids solids;
  for (const auto& [id, solid] : in.wall_solids) {
    // The walk gets a pointer to each mesh, not a copy, so `in.wall_solids` must stay unchanged
    // until it ends.
    solids.emplace(id, WalkSolid{&solid.mesh, solid.transform.to_array(), solid.edges});
  }

  std::vector<VectorSegment> out;
  std::unordered_set<LineKey, LineKeyHash> seen;
  bool vegetation = false;
  const auto on_element = [&](const Element& element) {
    if (in.hidden.contains(element.id)) return false;
    const std::string_view label = category_label_for_ifc_class(element.ifc);
    if (label == "Топография") return false;
    // Shared with the mesh callback below, which relies on this having run for the element before
    // its meshes arrive.
    vegetation = label == "Озеленение";
    return true;
  };
  const auto add = [&](const WalkedMesh& walked, std::uint32_t i0, std::uint32_t i1) {
    std::optional<VectorSegment> segment = projector.edge(walked, i0, i1, non_finite);
    // The first of several equal lines wins and keeps its element id; later ones are dropped, even
    // from other elements.
    if (segment && seen.insert(line_key(segment->start, segment->end)).second) {
      out.push_back(*segment);
    }
  };
  walk_export_meshes(in.model, solids, on_element, [&](const WalkedMesh& walked) {
    if (vegetation && walked.mesh.indices.size() > kVegetationMaxIndices) return;
    // The mesh's cached plan edges take precedence; the solid's own edges serve when there is no
    // mesh index or it lies past the cache.
    std::span<const MeshEdge> fixed = walked.solid_edges;
    if (walked.mesh_index && *walked.mesh_index < in.plan_edges.size()) {
      fixed = in.plan_edges[*walked.mesh_index];
    }
    for (const auto& [i0, i1] : fixed) add(walked, i0, i1);
    // Plants get their stored edges only, no silhouette.
    if (vegetation) return;
    const Placement& t = walked.placement;
    // Multiplies by the transpose of the placement's 3x3 part, which for a pure rotation is its
    // inverse, and so brings the view direction into the mesh's own axes. The translation plays no
    // part in a direction.
    const std::array<float, 3> local_view = {
        static_cast<float>(towards_eye.x * t[0] + towards_eye.y * t[1] + towards_eye.z * t[2]),
        static_cast<float>(towards_eye.x * t[3] + towards_eye.y * t[4] + towards_eye.z * t[5]),
        static_cast<float>(towards_eye.x * t[6] + towards_eye.y * t[7] + towards_eye.z * t[8])};
    // Comes after the stored edges, so an outline that falls on one of them is discarded as a
    // duplicate.
    for (const auto& [i0, i1] : mesh_silhouette_edges(walked.mesh, local_view)) add(walked, i0, i1);
  });
  return out;
}

}  // namespace dorvek
