/*
 * Turns an element's placed mesh instances into the triangle list, per-triangle boxes and tree
 * that the clash tests walk. build_clash_element places and filters the triangles, boxes them,
 * unites the boxes into the overall bounds and hands them to build_clash_bvh, so triangle i, box i
 * and tree item i share one number. The box methods rely on the empty box being inverted: uniting
 * can start from it without a special case, and checks written as !(x <= y) turn away empty boxes
 * and non-numbers alike.
 */
#include "quelmar/clash/clash_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <tuple>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/grep_mesh/vec3_math.hpp"

namespace quelmar {

void ClashBox::unite(const ClashBox& other) {
  // std::fmin and std::fmax return the numeric operand when the other is not a number; std::min
  // and std::max would keep or drop it depending on argument order.
  for (int k = 0; k < 3; ++k) {
    min[k] = std::fmin(min[k], other.min[k]);
    max[k] = std::fmax(max[k], other.max[k]);
  }
}

void ClashBox::unite(const Vec3& point) {
  for (int k = 0; k < 3; ++k) {
    min[k] = std::fmin(min[k], point[k]);
    max[k] = std::fmax(max[k], point[k]);
  }
}

bool ClashBox::overlaps(const ClashBox& other, double gap) const {
  for (int k = 0; k < 3; ++k) {
    // The gap is added once per comparison, so it is the whole space allowed between the boxes:
    // one ending at 1 and one starting at 1.15 pass with gap 0.2 but not with 0.1. Each axis is
    // judged alone, so boxes lying diagonally can pass while farther apart than the gap.
    if (!(other.min[k] <= max[k] + gap && min[k] <= other.max[k] + gap)) return false;
  }
  return true;
}

bool ClashBox::non_empty() const {
  for (int k = 0; k < 3; ++k) {
    if (!(min[k] <= max[k])) return false;
  }
  return true;
}

double ClashBox::smallest_extent() const {
  double least = std::numeric_limits<double>::infinity();
  // Clamping makes an inverted axis read as 0, so a flat box and an empty one give the same
  // answer; non_empty tells them apart.
  for (int k = 0; k < 3; ++k) least = std::min(least, std::max(0.0, max[k] - min[k]));
  return least;
}

Vec3 ClashBox::centre() const {
  return {(min[0] + max[0]) / 2, (min[1] + max[1]) / 2, (min[2] + max[2]) / 2};
}

double ClashBox::squared_diagonal() const {
  double sum = 0;
  for (int k = 0; k < 3; ++k) sum += (max[k] - min[k]) * (max[k] - min[k]);
  return sum;
}

double ClashBox::distance_to(const ClashBox& other) const {
  double sum = 0;
  for (int k = 0; k < 3; ++k) {
    // For non-empty boxes at most one of the two differences is positive. Axis gaps of 3, 4 and 0
    // give 5, and nothing inside the boxes can be closer than that, which is what lets nearest_gap
    // prune by it.
    const double gap = std::max({0.0, other.min[k] - max[k], min[k] - other.max[k]});
    sum += gap * gap;
  }
  return std::sqrt(sum);
}

ClashBox ClashBox::intersection(const ClashBox& other) const {
  ClashBox out;
  for (int k = 0; k < 3; ++k) {
    out.min[k] = std::max(min[k], other.min[k]);
    out.max[k] = std::min(max[k], other.max[k]);
  }
  return out;
}

bool ClashBox::contains(const Vec3& p) const {
  for (int k = 0; k < 3; ++k) {
    if (!(p[k] >= min[k] && p[k] <= max[k])) return false;
  }
  return true;
}

std::vector<ClashBox> triangle_boxes(std::span<const ClashTriangle> triangles) {
  std::vector<ClashBox> boxes;
  boxes.reserve(triangles.size());
  for (const ClashTriangle& t : triangles) {
    ClashBox box;
    box.unite(t.a);
    box.unite(t.b);
    box.unite(t.c);
    boxes.push_back(box);
  }
  return boxes;
}

ClashBvh build_clash_bvh(std::span<const ClashBox> boxes) {
  ClashBvh tree;
  tree.nodes.push_back({});
  const auto n = static_cast<std::uint32_t>(boxes.size());
  // With no boxes the root keeps count 0 and so reads as an inner node without real children; a
  // caller must not descend into it.
  if (n == 0) return tree;
  tree.indices.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) tree.indices[i] = i;

  // Node number, start, end of its index range.
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> work{{0, 0, n}};
  while (!work.empty()) {
    const auto [node, start, end] = work.back();
    work.pop_back();
    ClashBox box;
    ClashBox centres;
    for (std::uint32_t i = start; i < end; ++i) {
      box.unite(boxes[tree.indices[i]]);
      centres.unite(boxes[tree.indices[i]].centre());
    }
    // Ranges above the limit split into two non-empty halves even if all centres coincide, so the
    // loop ends. 20 items become 10 and 10, then four leaves of 5.
    if (end - start <= kClashLeafSize) {
      tree.nodes[node] = {box, start, end - start};
      continue;
    }
    const double ex = centres.max[0] - centres.min[0];
    const double ey = centres.max[1] - centres.min[1];
    const double ez = centres.max[2] - centres.min[2];
    const int axis = (ex >= ey && ex >= ez) ? 0 : (ey >= ez ? 1 : 2);
    const std::uint32_t mid = start + (end - start) / 2;
    // A selection, not a sort: the halves only need the median between them.
    // The total order keeps the comparison strict even for non-numbers.
    std::nth_element(tree.indices.begin() + start, tree.indices.begin() + mid,
                     tree.indices.begin() + end, [&](std::uint32_t l, std::uint32_t r) {
                       return std::strong_order(boxes[l].centre()[axis], boxes[r].centre()[axis]) <
                              0;
                     });
    // Children are added as a neighbouring pair, so the parent stores only the first number. Nodes
    // are addressed by number because push_back may move the vector.
    const auto m = static_cast<std::uint32_t>(tree.nodes.size());
    tree.nodes.push_back({});
    tree.nodes.push_back({});
    tree.nodes[node] = {box, m, 0};
    work.emplace_back(m, start, mid);
    work.emplace_back(m + 1, mid, end);
  }
  return tree;
}

std::optional<ClashElement> build_clash_element(const ModelGeometry& geometry,
                                                std::int64_t element_id) {
  const auto found = geometry.instances.find(element_id);
  if (found == geometry.instances.end()) return std::nullopt;
  ClashElement element;
  for (const MeshInstance& instance : found->second) {
    if (instance.mesh_index >= geometry.meshes.size()) continue;
    const GeometryMesh& mesh = geometry.meshes[instance.mesh_index];
    const std::uint32_t vertices = mesh.vertex_count();
    const auto corner = [&](std::uint32_t index) {
      // Widening before the multiplication keeps 3 * index from wrapping at 32 bits on very large
      // meshes.
      const Vec3 local{mesh.positions[3 * std::size_t{index}],
                       mesh.positions[3 * std::size_t{index} + 1],
                       mesh.positions[3 * std::size_t{index} + 2]};
      return instance.transform.apply_point(local);
    };
    for (std::size_t t = 0; t + 3 <= mesh.indices.size(); t += 3) {
      const std::uint32_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
      // The geometry model promises valid indices; a damaged snapshot must
      // still not read past the vertices.
      if (i0 >= vertices || i1 >= vertices || i2 >= vertices) continue;
      const ClashTriangle triangle{corner(i0), corner(i1), corner(i2)};
      const double area2 = vec::length(
          vec::cross(vec::sub(triangle.b, triangle.a), vec::sub(triangle.c, triangle.a)));
      // This is twice the area, held to the same limit as the unit normal in triangles_intersect,
      // so a triangle kept here is not refused there for lack of a normal.
      if (!(area2 > 1e-12)) continue;
      element.triangles.push_back(triangle);
    }
  }
  // Callers read triangles.front() and descend from the root unchecked, so an element without
  // triangles must not leave here.
  if (element.triangles.empty()) return std::nullopt;
  element.triangle_boxes = triangle_boxes(element.triangles);
  for (const ClashBox& box : element.triangle_boxes) element.bounds.unite(box);
  element.tree = build_clash_bvh(element.triangle_boxes);
  return element;
}

}  // namespace quelmar
