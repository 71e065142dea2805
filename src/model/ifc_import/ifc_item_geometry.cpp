/*
 * Turns a single IFC representation item into triangles by walking the entities it refers to.
 * mesh_ifc_item wraps the caller's accumulator in an ItemMesher, whose item() picks a reader by
 * class name; mapped items and booleans call item() again one level deeper. Readers append to
 * `into`, while limits, work allowance and unread classes are kept on the shared `acc`, so nested
 * work counts against the whole element. The free functions below do the meshing proper and know
 * nothing of budgets, apart from the triangle cap at which mesh_ifc_face_set stops.
 */
#include "src/model/ifc_import/ifc_item_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "quelmar/grep_mesh/ear_clipping.hpp"
#include "src/model/ifc_import/ifc_attributes.hpp"
#include "src/model/ifc_import/ifc_convex_difference.hpp"
#include "src/model/ifc_import/ifc_styles.hpp"
#include "src/model/ifc_import/ifc_vec3.hpp"

namespace dorvek {
namespace {

using ifc::attribute;
using ifc::is_false_flag;
using ifc::list_at;
using ifc::number_at;
using ifc::ref_at;

using namespace ifc_vec;

using ColourTable = std::unordered_map<std::uint32_t, std::uint32_t>;

// Lives for one mesh_ifc_item call. At the top level `into` and `acc` are the same object; below a
// boolean `into` is a local accumulator for one operand, so flags and counters must be written to
// `acc` or they vanish with the operand.
struct ItemMesher {
  const StepFile& file;
  const ColourTable& colours;
  IfcMeshAccumulator& acc;

  void item(std::uint32_t id, const IfcTransform& t, IfcMeshAccumulator& into, unsigned depth);
  void extrusion(const StepEntity& e, const IfcTransform& t, IfcMeshAccumulator& into);
  void mapped(const StepEntity& e, const IfcTransform& t, IfcMeshAccumulator& into, unsigned depth);
  void boolean(const StepEntity& e, const IfcTransform& t, IfcMeshAccumulator& into,
               unsigned depth);
  // Whether the body could be cut (it is left as it was when not).
  bool subtract(std::vector<IfcTriangle>& body, std::span<const IfcTriangle> cutter);
  void polygonal_face_set(const StepEntity& e, const IfcTransform& t, IfcMeshAccumulator& into);
  void triangulated_face_set(const StepEntity& e, const IfcTransform& t, IfcMeshAccumulator& into);
  void swept_disk(const StepEntity& e, const IfcTransform& t, IfcMeshAccumulator& into);
  void att_driven_extrusion(const StepEntity& e, const IfcTransform& t, IfcMeshAccumulator& into);
};

// Whether an item class may stand for a solid or a surface, which a reader
// that gives it nothing leaves out of the model: curves, points, texts and
// the other drawing items bound nothing and are passed over in silence.
bool bounds_something(std::string_view c) {
  // Matches anywhere in the name: IFCPOLYLINE contains LINE and is passed over, while IFCBLOCK
  // contains none of these words and is reported.
  for (const std::string_view drawing :
       {"CURVE", "LINE", "POINT", "TEXT", "ANNOTATION", "FILLAREA", "CIRCLE", "ELLIPSE",
        "DIMENSION", "HATCH", "SYMBOL", "VECTOR", "DIRECTION", "PLACEMENT"})
    if (c.find(drawing) != std::string_view::npos) return false;
  return c.starts_with("IFC");
}

// The order of the checks matters: budget, depth and visits come before any lookup, so that even a
// reference to a missing entity costs a visit and a cyclic file still runs into a limit.
void ItemMesher::item(std::uint32_t id, const IfcTransform& t, IfcMeshAccumulator& into,
                      unsigned depth) {
  // Once the budget is gone each pending call returns here, which unwinds the recursion without
  // further reading.
  if (acc.over_budget) return;
  // Depth 16 is still read and 17 is dropped. Only this branch is lost; its siblings go on, unlike
  // after over_budget.
  if (depth > kMaxIfcItemDepth) {
    acc.too_deep = true;
    return;
  }
  if (++acc.visits > acc.visit_limit) {
    acc.over_budget = true;
    return;
  }
  // Looked up before the dispatch, so the style of a mapped item or boolean wins over the styles
  // of the items inside it.
  if (!into.colour && !colours.empty())
    if (const auto it = colours.find(id); it != colours.end()) into.colour = it->second;
  const StepEntity* e = file.entity(id);
  if (!e) return;
  const std::string_view c = e->class_name;
  if (c == "IFCEXTRUDEDAREASOLID") {
    extrusion(*e, t, into);
  } else if (c == "IFCMAPPEDITEM") {
    mapped(*e, t, into, depth);
  } else if (c == "IFCBOOLEANRESULT" || c == "IFCBOOLEANCLIPPINGRESULT") {
    boolean(*e, t, into, depth);
  } else if (c == "IFCFACETEDBREP" || c == "IFCFACEBASEDSURFACEMODEL" ||
             c == "IFCSHELLBASEDSURFACEMODEL") {
    // `into` may already hold triangles of earlier items, so only growth shows whether this one
    // gave anything.
    const std::size_t before = into.triangles.size();
    if (c == "IFCFACETEDBREP") {
      if (const auto outer = ref_at(*e, 0)) mesh_ifc_face_set(file, *outer, t, into.triangles);
    } else if (const auto* shells = list_at(*e, 0)) {
      for (const StepValue& v : *shells)
        if (const auto ref = v.as_ref()) mesh_ifc_face_set(file, *ref, t, into.triangles);
    }
    // Faces bounded by edge curves rather than polygon loops give nothing.
    if (into.triangles.size() == before) note_unread_ifc_item(acc, c);
  } else if (c == "IFCPOLYGONALFACESET") {
    polygonal_face_set(*e, t, into);
  } else if (c == "IFCTRIANGULATEDFACESET") {
    triangulated_face_set(*e, t, into);
  } else if (c == "IFCSWEPTDISKSOLID") {
    swept_disk(*e, t, into);
  } else if (c == "IFCATTDRIVENEXTRUDEDSOLID") {
    att_driven_extrusion(*e, t, into);
  } else if (bounds_something(c)) {
    note_unread_ifc_item(acc, c);
  }
  // Within a boolean operand `into` is not `acc`, so both are checked, each against the cap by
  // itself. This also turns the early return of mesh_ifc_face_set into over_budget, since that
  // function has no accumulator to flag.
  if (into.triangles.size() > kMaxIfcElementTriangles ||
      acc.triangles.size() > kMaxIfcElementTriangles)
    acc.over_budget = true;
}

// Reads profile, position, direction and depth from attributes 0 to 3. An unreadable direction
// falls back to +z, and an unreadable depth to 0, which mesh_extruded_profile turns into no
// geometry.
void ItemMesher::extrusion(const StepEntity& e, const IfcTransform& t, IfcMeshAccumulator& into) {
  const auto area = ref_at(e, 0);
  if (!area) return;
  const IfcTransform position =
      ref_at(e, 1) ? ifc_resolve_placement(file, *ref_at(e, 1)) : IfcTransform{};
  IfcVec3 direction{0, 0, 1};
  double depth = 0;
  if (e.attributes.size() >= 3) {
    if (const auto d = ref_at(e, 2))
      if (const auto read = ifc_read_direction(file, *d)) direction = *read;
    depth = number_at(e, 3).value_or(0);
  }
  const auto profile = ifc_read_profile(file, *area);
  if (!profile) return;
  // compose applies its right-hand argument first: the solid's own position, then the transform
  // handed down from the enclosing items.
  mesh_extruded_profile(*profile, direction, depth, IfcTransform::compose(t, position),
                        into.triangles);
}

// Goes from the item to its map (attribute 0), from the map to its representation (attribute 1),
// and meshes each entry of that representation's item list (attribute 3) under the combined
// transform.
void ItemMesher::mapped(const StepEntity& e, const IfcTransform& t, IfcMeshAccumulator& into,
                        unsigned depth) {
  const auto source = ref_at(e, 0);
  const StepEntity* map = source ? file.entity(*source) : nullptr;
  if (!map) return;
  const IfcTransform origin =
      ref_at(*map, 0) ? ifc_resolve_placement(file, *ref_at(*map, 0)) : IfcTransform{};
  const IfcTransform target = ifc_resolve_transform_operator(file, ref_at(e, 1));
  // Origin first, then target, then `t`. A box with x from -0.5 to 0.5, an origin at x = 1 and a
  // target scale of 2 goes to 0.5..1.5 and then to 1..3.
  const IfcTransform n = IfcTransform::compose(t, IfcTransform::compose(target, origin));
  const auto rep_id = ref_at(*map, 1);
  const StepEntity* rep = rep_id ? file.entity(*rep_id) : nullptr;
  if (!rep || rep->attributes.size() <= 3) return;
  const auto* items = list_at(*rep, 3);
  if (!items) return;
  for (const StepValue& v : *items) {
    if (acc.over_budget) return;
    // The added level is what ends a map whose representation contains the mapped item itself.
    if (const auto ref = v.as_ref()) item(*ref, n, into, depth + 1);
  }
}

// Attribute 0 is the operator, 1 and 2 the operands. The first operand is meshed, changed in place
// by the second, and appended to `into` at the end; when the second cannot be used, the first goes
// through unchanged.
void ItemMesher::boolean(const StepEntity& e, const IfcTransform& t, IfcMeshAccumulator& into,
                         unsigned depth) {
  const auto first = ref_at(e, 1);
  if (!first) return;
  // Kept apart from `into`, so that the cut touches this body alone and not the triangles of items
  // read before it.
  IfcMeshAccumulator fresh;
  item(*first, t, fresh, depth + 1);
  // A style on the boolean itself was already taken in item(); otherwise the first operand's
  // colour is used. The second operand's colour is dropped.
  if (!into.colour) into.colour = fresh.colour;
  const StepEntity* s = ifc::entity_at(file, e, 2);
  // The operator is not consulted in this branch: a half space clips the body whatever attribute 0
  // says.
  if (s &&
      (s->class_name == "IFCHALFSPACESOLID" || s->class_name == "IFCPOLYGONALBOUNDEDHALFSPACE")) {
    const StepEntity* plane = ifc::entity_at(file, *s, 0);
    if (plane && plane->class_name == "IFCPLANE" && ref_at(*plane, 0)) {
      const IfcTransform frame =
          IfcTransform::compose(t, ifc_resolve_placement(file, *ref_at(*plane, 0)));
      // The body is kept on the side the normal points away from. For a plane at z = 2 facing up
      // and a box from 0 to 3, a false flag keeps 0..2; a true flag turns the normal down and
      // keeps 2..3.
      IfcVec3 normal = frame.z;
      if (s->attributes.size() >= 2) {
        const StepValue* flag = attribute(*s, 1);
        if (flag && flag->as_logical() == true) normal = scale(normal, -1);
      }
      // A scaling transform can stretch the axis, and clip_triangles_by_plane compares distances
      // along it with a fixed tolerance, so it must have unit length.
      normal = normalised_or_zero(normal);
      // Cut by the half space as by a solid, so that the cut is closed
      // where the body is; clipped by its plane where that cannot be.
      if (dot(normal, normal) > 0.5) {
        const std::vector<IfcTriangle> beyond =
            ifc_half_space_box(fresh.triangles, frame.origin, normal);
        // The order relies on short-circuiting and on a failed subtract leaving the body as it
        // was: the plain clip then works on the uncut triangles.
        if (!ifc_mesh_encloses(fresh.triangles) || !subtract(fresh.triangles, beyond))
          fresh.triangles = clip_triangles_by_plane(fresh.triangles, frame.origin, normal);
      }
    }
  } else if (s && ref_at(e, 2)) {
    // A second solid: cut out of the body, joined to it, or shared with it
    // (exact when one of them is convex); an intersection of two non-convex
    // solids leaves the body whole.
    IfcMeshAccumulator second;
    // Meshed under the same `t`, so both operands share one coordinate system, and counted against
    // the same limits.
    item(*ref_at(e, 2), t, second, depth + 1);
    const auto op = ifc::text_at(e, 0);
    // A second operand without triangles leaves the body whole and is not counted as a failed cut.
    if (op == "DIFFERENCE" && !second.triangles.empty()) {
      if (!subtract(fresh.triangles, second.triangles)) ++acc.cuts_left_whole;
    } else if (op == "UNION") {
      fresh.triangles.insert(fresh.triangles.end(), second.triangles.begin(),
                             second.triangles.end());
    } else if (op == "INTERSECTION" && !second.triangles.empty()) {
      fresh.triangles = ifc_intersect_convex(fresh.triangles, second.triangles);
    }
  }
  into.triangles.insert(into.triangles.end(), fresh.triangles.begin(), fresh.triangles.end());
}

// Hands over the element's difference_work rather than an operand's, so that nested booleans draw
// on one allowance and cannot each start with a full one.
bool ItemMesher::subtract(std::vector<IfcTriangle>& body, std::span<const IfcTriangle> cutter) {
  return ifc_cut_out(body, cutter, acc.difference_work);
}

// IFC 2.0's extrusion: segments one after the other, each a profile swept
// along the z axis of its own position by its depth.
void ItemMesher::att_driven_extrusion(const StepEntity& e, const IfcTransform& t,
                                      IfcMeshAccumulator& into) {
  // In each segment attribute 2 is the depth, 3 the position and 4 the profile. A segment that
  // cannot be read is skipped and the others are still meshed.
  const auto* segments = list_at(e, 0);
  if (!segments) return;
  for (const StepValue& v : *segments) {
    const StepEntity* segment = v.as_ref() ? file.entity(*v.as_ref()) : nullptr;
    if (!segment || segment->attributes.size() < 5) continue;
    const auto area = ref_at(*segment, 4);
    const auto profile = area ? ifc_read_profile(file, *area) : std::nullopt;
    if (!profile) continue;
    const IfcTransform position =
        ref_at(*segment, 3) ? ifc_resolve_placement(file, *ref_at(*segment, 3)) : IfcTransform{};
    mesh_extruded_profile(*profile, {0, 0, 1}, number_at(*segment, 2).value_or(0),
                          IfcTransform::compose(t, position), into.triangles);
  }
}

void ItemMesher::polygonal_face_set(const StepEntity& e, const IfcTransform& t,
                                    IfcMeshAccumulator& into) {
  const auto coordinates = ref_at(e, 0);
  if (!coordinates) return;
  const std::vector<IfcVec3> points = ifc_read_point_list_3d(file, *coordinates);
  const auto* faces = e.attributes.size() > 2 ? list_at(e, 2) : nullptr;
  if (!faces) return;
  std::vector<IfcVec3> polygon;
  for (const StepValue& v : *faces) {
    const auto ref = v.as_ref();
    const StepEntity* face = ref ? file.entity(*ref) : nullptr;
    const auto* indices = face ? list_at(*face, 0) : nullptr;
    if (!indices) continue;
    polygon.clear();
    for (const StepValue& index : *indices) {
      const auto k = index.as_i64();
      // Indices count from 1. One that is out of range is left out and the rest of the polygon
      // kept: (0,1,2,3,4) over four points gives the quad 1-2-3-4. The sign is tested before the
      // cast to unsigned.
      if (!k || *k <= 0 || static_cast<std::uint64_t>(*k) > points.size()) continue;
      polygon.push_back(t.apply_point(points[static_cast<std::size_t>(*k - 1)]));
    }
    triangulate_ifc_polygon(into.triangles, polygon);
    // Checked per face, because the whole set is a single visit and the visit limit would not stop
    // a huge one.
    if (into.triangles.size() > kMaxIfcElementTriangles) {
      acc.over_budget = true;
      return;
    }
  }
}

// Unlike a polygon, a triple with an unusable index is dropped whole, since two corners make no
// triangle.
void ItemMesher::triangulated_face_set(const StepEntity& e, const IfcTransform& t,
                                       IfcMeshAccumulator& into) {
  const auto coordinates = ref_at(e, 0);
  if (!coordinates) return;
  const std::vector<IfcVec3> points = ifc_read_point_list_3d(file, *coordinates);
  const auto* triples = e.attributes.size() >= 4 ? list_at(e, 3) : nullptr;
  if (!triples) return;
  for (const StepValue& v : *triples) {
    const auto* triple = v.as_list();
    if (!triple || triple->size() <= 2) continue;
    std::size_t at[3];
    bool ok = true;
    for (int k = 0; k < 3 && ok; ++k) {
      const auto index = (*triple)[k].as_i64();
      if (!index) {
        ok = false;
        break;
      }
      // Converts from counting at 1: with three points, index 3 reads points[2], while 9 becomes
      // 8, fails the range check and discards the triple.
      at[k] = *index >= 2 ? static_cast<std::size_t>(*index - 1) : 0;
      ok = at[k] < points.size();
    }
    if (!ok) continue;
    push_nondegenerate_triangle(into.triangles, t.apply_point(points[at[0]]),
                                t.apply_point(points[at[1]]), t.apply_point(points[at[2]]));
    if (into.triangles.size() > kMaxIfcElementTriangles) {
      acc.over_budget = true;
      return;
    }
  }
}

// Builds a ten-sided tube wall around each directrix segment separately, 20 triangles a segment,
// with neither end discs nor joints between segments.
void ItemMesher::swept_disk(const StepEntity& e, const IfcTransform& t, IfcMeshAccumulator& into) {
  const auto directrix = ref_at(e, 0);
  if (!directrix) return;
  const double r = e.attributes.size() >= 2 ? number_at(e, 1).value_or(0.05) : 0.05;
  const std::vector<IfcVec3> points = ifc_curve_points_3d(file, *directrix);
  // Written as !(r > 0) so that a NaN radius is refused along with zero and negative ones.
  if (points.size() < 2 || !(r > 0)) return;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const IfcVec3 a = t.apply_point(points[i]);
    const IfcVec3 b = t.apply_point(points[i + 1]);
    IfcVec3 d = sub(b, a);
    // The squared length is compared, so segments shorter than 1e-5 are skipped; a repeated point
    // has no direction to build a circle on.
    if (dot(d, d) < 1e-10) continue;
    d = normalised_or_zero(d);
    // The helper axis must not be nearly parallel to `d`, or the cross product would collapse. For
    // d = (1,0,0) the y axis is taken, giving u along +z and v along -y.
    const IfcVec3 h = std::abs(d[0]) < 0.8 ? IfcVec3{1, 0, 0} : IfcVec3{0, 1, 0};
    const IfcVec3 u = scale(normalised_or_zero(cross(d, h)), r);
    const IfcVec3 v = scale(normalised_or_zero(cross(d, u)), r);
    const auto off = [&](int k) {
      const double theta = 2 * std::numbers::pi * k / 10;
      return add(scale(u, std::cos(theta)), scale(v, std::sin(theta)));
    };
    for (int k = 0; k < 10; ++k) {
      // A and B lie on the start circle, D and C above them on the end circle. As v is d × u, k
      // runs counter-clockwise about `d`, and this corner order faces the wall away from the axis.
      const IfcVec3 A = add(a, off(k)), B = add(a, off(k + 1));
      const IfcVec3 C = add(b, off(k + 1)), D = add(b, off(k));
      push_nondegenerate_triangle(into.triangles, A, B, C);
      push_nondegenerate_triangle(into.triangles, A, C, D);
    }
    if (into.triangles.size() > kMaxIfcElementTriangles) {
      acc.over_budget = true;
      return;
    }
  }
}

}  // namespace

// Keeps one entry per class, in the order first met. The name is stored as a view, so its text
// must outlive the accumulator.
void note_unread_ifc_item(IfcMeshAccumulator& accumulator, std::string_view kind,
                          std::uint64_t count) {
  for (auto& [known, n] : accumulator.unread)
    if (known == kind) {
      n += count;
      return;
    }
  accumulator.unread.emplace_back(kind, count);
}

void mesh_ifc_item(const StepFile& file, std::uint32_t item, const IfcTransform& t,
                   const ColourTable& item_colours, IfcMeshAccumulator& accumulator,
                   unsigned depth) {
  ItemMesher mesher{file, item_colours, accumulator};
  mesher.item(item, t, accumulator, depth);
  // What was gathered before the limit struck is only part of the element, so it is discarded; the
  // flags and counters stay for the caller to report.
  if (accumulator.over_budget) accumulator.triangles.clear();
}

// Follows shell, faces, bounds, loop and points, skipping whatever does not resolve. It returns
// nothing to show that it stopped at the triangle cap; callers must look at the size of `out`.
void mesh_ifc_face_set(const StepFile& file, std::uint32_t id, const IfcTransform& t,
                       std::vector<IfcTriangle>& out) {
  const StepEntity* shell = file.entity(id);
  const auto* faces = shell ? list_at(*shell, 0) : nullptr;
  if (!faces || faces->empty()) return;
  std::vector<IfcVec3> loop;
  for (const StepValue& f : *faces) {
    const auto face_id = f.as_ref();
    const StepEntity* face = face_id ? file.entity(*face_id) : nullptr;
    const auto* bounds = face ? list_at(*face, 0) : nullptr;
    if (!bounds || bounds->empty()) continue;
    for (const StepValue& b : *bounds) {
      const auto bound_id = b.as_ref();
      const StepEntity* bound = bound_id ? file.entity(*bound_id) : nullptr;
      if (!bound) continue;
      const bool outer = bound->class_name == "IFCFACEOUTERBOUND";
      if (!outer && bound->class_name != "IFCFACEBOUND") continue;
      const StepEntity* poly = ifc::entity_at(file, *bound, 0);
      if (!poly || poly->class_name != "IFCPOLYLOOP") continue;
      loop.clear();
      if (const auto* points = list_at(*poly, 0))
        for (const StepValue& p : *points)
          if (const auto ref = p.as_ref())
            if (const auto c = ifc_read_coordinates(file, *ref)) loop.push_back(t.apply_point(*c));
      // A false orientation flag means the loop is listed against the face's sense, so it is
      // turned round before the winding fixes the normal.
      if (bound->attributes.size() >= 2 && is_false_flag(*bound, 1) && loop.size() >= 2)
        std::reverse(loop.begin(), loop.end());
      // Only the outer bound is filled, or a lone bound of either class. Inner bounds of a face
      // with several are not triangulated, as filling them would lay a second surface over the
      // first.
      if (outer || bounds->size() == 1) triangulate_ifc_polygon(out, loop);
      if (out.size() > kMaxIfcElementTriangles) return;
    }
  }
}

// Walks the three edges of each triangle, keeping corners within 1e-7 of the inner side and adding
// a point where an edge crosses. The cut is not capped, so a closed body comes out open.
std::vector<IfcTriangle> clip_triangles_by_plane(std::span<const IfcTriangle> triangles,
                                                 const IfcVec3& o, const IfcVec3& n) {
  std::vector<IfcTriangle> out;
  out.reserve(triangles.size());
  for (const IfcTriangle& tri : triangles) {
    IfcVec3 q[4];
    int count = 0;
    for (int i = 0; i < 3; ++i) {
      const IfcVec3& pi = tri[i];
      const IfcVec3& pj = tri[(i + 1) % 3];
      const double si = dot(sub(pi, o), n), sj = dot(sub(pj, o), n);
      const auto crossing = [&] {
        // Reached only when one distance is at most 1e-7 and the other above it, so they differ
        // and the divisor is not zero. Distances -1 and 1 give t = 0.5, the middle of the edge.
        const double t = si / (si - sj);
        return add(scale(pi, 1 - t), scale(pj, t));
      };
      if (si <= 1e-7) {
        if (count < 4) q[count++] = pi;
        if (sj > 1e-7 && count < 4) q[count++] = crossing();
      } else if (sj <= 1e-7) {
        if (count < 4) q[count++] = crossing();
      }
    }
    // One corner cut off leaves four points, split along q[0]-q[2] into two triangles of the same
    // winding; two corners cut off leave three points and one triangle.
    if (count >= 3) out.push_back({q[0], q[1], q[2]});
    if (count == 4) out.push_back({q[0], q[2], q[3]});
  }
  return out;
}

std::vector<IfcVec3> ifc_read_point_list_3d(const StepFile& file, std::uint32_t id) {
  const StepEntity* e = file.entity(id);
  const auto* list = e ? list_at(*e, 0) : nullptr;
  if (!list) return {};
  std::vector<IfcVec3> out;
  out.reserve(list->size());
  for (const StepValue& v : *list) {
    const auto* coords = v.as_list();
    if (!coords || coords->size() < 2) continue;
    const auto x = (*coords)[0].as_f64(), y = (*coords)[1].as_f64();
    if (!x || !y) continue;
    // Two coordinates are enough: a missing or unreadable third one is taken as 0.
    const double z = coords->size() >= 3 ? (*coords)[2].as_f64().value_or(0) : 0;
    out.push_back({*x, *y, z});
  }
  return out;
}

// Expects outer loops counter-clockwise and holes clockwise, so that one rule faces both away from
// the material. `e` is the full extrusion vector, direction times depth.
void mesh_extrusion_sides(const IfcTransform& t, const IfcVec3& e, bool reversed,
                          std::span<const IfcPoint2> loop, std::vector<IfcTriangle>& out) {
  for (std::size_t i = 0; i < loop.size(); ++i) {
    // The last point joins back to the first, so the loop must not repeat its starting point.
    const std::size_t j = i + 1 == loop.size() ? 0 : i + 1;
    const IfcVec3 bi = t.apply_point({loop[i][0], loop[i][1], 0});
    const IfcVec3 bj = t.apply_point({loop[j][0], loop[j][1], 0});
    const IfcVec3 ui = t.apply_point({loop[i][0] + e[0], loop[i][1] + e[1], e[2]});
    const IfcVec3 uj = t.apply_point({loop[j][0] + e[0], loop[j][1] + e[1], e[2]});
    if (!reversed) {
      // For a bottom edge from (0,0) to (1,0) and a height of 1 the normal is (0,-1,0), away from
      // a section lying above that edge. A downward extrusion mirrors this, hence the swapped
      // order below.
      push_nondegenerate_triangle(out, bi, bj, uj);
      push_nondegenerate_triangle(out, bi, uj, ui);
    } else {
      push_nondegenerate_triangle(out, bi, uj, bj);
      push_nondegenerate_triangle(out, bi, ui, uj);
    }
  }
}

void mesh_extruded_profile(const IfcProfile& profile, const IfcVec3& direction, double depth,
                           const IfcTransform& t, std::vector<IfcTriangle>& out) {
  // The negated comparison also turns away a NaN depth. Negative depths pass and are handled
  // through `reversed`.
  if (profile.outer.size() < 3 || !(std::abs(depth) >= 1e-9)) return;
  const IfcVec3 e = scale(direction, depth);
  // Judged on the product, so direction +z with depth -3 and direction -z with depth 3 give the
  // same triangles.
  const bool reversed = e[2] < 0;
  std::vector<std::array<double, 2>> flat(profile.outer.begin(), profile.outer.end());
  std::vector<std::uint32_t> hole_starts;
  for (const auto& hole : profile.holes) {
    if (hole.size() <= 2) continue;
    // Each entry is the index in `flat` where a hole begins: an outer loop of 4 points and one
    // hole of 4 give hole_starts = {4} and 8 points in all.
    hole_starts.push_back(static_cast<std::uint32_t>(flat.size()));
    flat.insert(flat.end(), hole.begin(), hole.end());
  }
  // Above the point limit the two caps are left out and just the sides are made, so the result is
  // not closed.
  if (flat.size() <= kMaxIfcPolygonPoints) {
    quelmar::EarClipWorkspace workspace;
    std::vector<std::uint32_t> triples;
    quelmar::ear_clip(flat, hole_starts, workspace, triples);
    const auto bottom = [&](std::uint32_t i) { return t.apply_point({flat[i][0], flat[i][1], 0}); };
    const auto top = [&](std::uint32_t i) {
      return t.apply_point({flat[i][0] + e[0], flat[i][1] + e[1], e[2]});
    };
    for (std::size_t k = 0; k + 2 < triples.size(); k += 3) {
      const std::uint32_t i0 = triples[k], i1 = triples[k + 1], i2 = triples[k + 2];
      if (!reversed) {
        // Triples are taken as counter-clockwise seen from +z, so the bottom swaps two corners to
        // face down and the top keeps the order. With a negative height the two ends trade roles.
        push_nondegenerate_triangle(out, bottom(i0), bottom(i2), bottom(i1));
        push_nondegenerate_triangle(out, top(i0), top(i1), top(i2));
      } else {
        push_nondegenerate_triangle(out, bottom(i0), bottom(i1), bottom(i2));
        push_nondegenerate_triangle(out, top(i0), top(i2), top(i1));
      }
    }
  }
  // Each loop edge adds two side triangles: a square tube has 8 edges and so 16, next to 8 for
  // each cap, 32 in total.
  mesh_extrusion_sides(t, e, reversed, profile.outer, out);
  for (const auto& hole : profile.holes) mesh_extrusion_sides(t, e, reversed, hole, out);
}

}  // namespace dorvek
