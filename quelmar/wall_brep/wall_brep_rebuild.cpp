/*
 * Moves a planar wall solid onto a new line, base and height by rewriting its record in place.
 * rebuild_wall_brep meshes the record, measures the old box in the old line's frame and builds a
 * WallStretch from it. Plane objects are mapped first, each yielding a PlaneStretch; faces then
 * pass that stretch on by archive index, and edges, loops and fillings apply it to their own (u,
 * v) values. The record is meshed again and compared with the requested box before the root's
 * bounding boxes are written. The two box predicates share is_box_along and need no rebuild.
 */
#include "quelmar/wall_brep/wall_brep_rebuild.hpp"

#include <cmath>
#include <optional>
#include <unordered_map>

#include "quelmar/access/record_values.hpp"
#include "quelmar/grep_mesh/graphics_walk.hpp"
#include "quelmar/grep_mesh/grep_classes.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "quelmar/wall_brep/wall_solid.hpp"
#include "quelmar/writeback/instance_record_values.hpp"

namespace quelmar {

namespace {

std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

using V3 = std::array<double, 3>;

// The affine map between the old wall box and the new wall.
struct WallStretch {
  StraightWallLine old_line, new_line;
  // Old solid's minimum along the line, its middle across and its lowest z are the offsets taken
  // off before scaling. Across has no scale, so the wall keeps its thickness.
  double along_min = 0, along_scale = 1, across_centre = 0, z_min = 0, height_scale = 1, base = 0;

  // Turns line coordinates back into x and y on the new line. Positive across lies to the left of
  // the direction: for direction (1, 0), across 1 gives (0, 1).
  V3 recombine(double along, double across, double z) const {
    const auto& d = new_line.direction;
    return {along * d[0] - across * d[1], along * d[1] + across * d[0], z};
  }
  V3 point(const V3& p) const {
    const auto& s = old_line.start;
    const auto& d = old_line.direction;
    const double dx = p[0] - s[0], dy = p[1] - s[1];
    // With along_min -0.5, an old extent of 5 and a new length of 10 the scale is 2, so along -0.5
    // becomes 0 and 4.5 becomes 10.
    const double along = (dx * d[0] + dy * d[1] - along_min) * along_scale;
    const double across = d[0] * dy - d[1] * dx - across_centre;
    const V3 v = recombine(along, across, (p[2] - z_min) * height_scale + base);
    return {new_line.start[0] + v[0], new_line.start[1] + v[1], v[2]};
  }
  // The linear part of point(): directions are turned and scaled but take no offsets, so a plane's
  // axes must come through here and its origin through point().
  V3 vector(const V3& v) const {
    const auto& d = old_line.direction;
    return recombine((d[0] * v[0] + d[1] * v[1]) * along_scale, d[0] * v[1] - d[1] * v[0],
                     v[2] * height_scale);
  }
};

double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const V3& a) { return std::sqrt(dot(a, a)); }

bool finite_line(const StraightWallLine& l) {
  return std::isfinite(l.start[0]) && std::isfinite(l.start[1]) && std::isfinite(l.direction[0]) &&
         std::isfinite(l.direction[1]) && std::isfinite(l.length);
}

// The archive index a face reference names; none for anything but a
// `Ptr`/`Ref`, 0 for a null reference.
std::optional<std::uint32_t> face_reference(const ArchiveValue* v) {
  if (!v) return std::nullopt;
  if (const auto* p = v->get_if<av::Ptr>()) return p->index;
  if (const auto* r = v->get_if<av::Ref>()) return r->index;
  if (v->is<av::Null>()) return 0u;
  return std::nullopt;
}

using FaceStretches = std::unordered_map<std::uint32_t, PlaneStretch>;

// Gives nullptr alike for a value that is no reference, a null reference and a face not in the
// map. Callers that must tell these apart, as stretch_edge does, check the reference themselves.
const PlaneStretch* stretch_of_face(const FaceStretches& faces, const ArchiveValue* ref) {
  const auto index = face_reference(ref);
  if (!index || *index == 0) return nullptr;
  const auto it = faces.find(*index);
  return it == faces.end() ? nullptr : &it->second;
}

// Maps a plane's origin and axes, then makes the axes orthonormal again, as stretching can leave
// them neither unit length nor square. The x axis keeps its mapped direction and y gives up its
// part along x. If the mapped axes are (2, 0, 0) and (1, 3, 0), x_scale is 2, shear 1 and y_scale
// 3, so old (u, v) = (1, 1) must become (3, 3) to stay on the same mapped point.
std::expected<void, std::string> stretch_plane(const WallStretch& map, Object& plane,
                                               PlaneStretch& out) {
  const auto origin = read_point_field(plane.fields, "m_origin");
  if (!origin) return refuse(origin.error());
  const auto x = read_point_field(plane.fields, "m_xVec");
  if (!x) return refuse(x.error());
  const auto y = read_point_field(plane.fields, "m_yVec");
  if (!y) return refuse(y.error());
  const V3 new_origin = map.point(*origin);
  const V3 mx = map.vector(*x), my = map.vector(*y);
  const double x_scale = norm(mx);
  const V3 nx{mx[0] / x_scale, mx[1] / x_scale, mx[2] / x_scale};
  const double shear = dot(nx, my);
  const V3 ry{my[0] - shear * nx[0], my[1] - shear * nx[1], my[2] - shear * nx[2]};
  const double y_scale = norm(ry);
  // A zero x_scale has already made nx and shear NaN by now, which the finite tests catch. The
  // check stands before the writes, so a degenerate plane is refused with its own fields
  // untouched.
  if (!std::isfinite(x_scale) || !std::isfinite(y_scale) || !std::isfinite(shear) ||
      x_scale < 1e-9 || y_scale < 1e-9)
    return refuse("degenerate wall face");
  const V3 ny{ry[0] / y_scale, ry[1] / y_scale, ry[2] / y_scale};
  for (auto [name, value] :
       {std::pair{"m_origin", new_origin}, std::pair{"m_xVec", nx}, std::pair{"m_yVec", ny}})
    if (auto w = write_xyz_value(plane.field(name), value); !w) return refuse(w.error());
  out = {x_scale, shear, y_scale};
  // The plane's stored bounds are in its own (u, v), so they need the stretch just put into out.
  return update_planar_bounds(out, plane.fields);
}

// Each edge point holds one (u, v) per adjacent face, in the order of m_pFace, so the two sides
// are looked up first and each pair is then stretched with its own face's plane.
std::expected<void, std::string> stretch_edge(const FaceStretches& faces, Object& edge) {
  const ArchiveValue* adjacent = edge.field("m_pFace");
  const auto* list = adjacent ? adjacent->get_if<av::List>() : nullptr;
  if (!list) return refuse("edge has no adjacent faces");
  if (list->items.size() != 2) return refuse("edge has unexpected face count");
  std::array<const PlaneStretch*, 2> sides{};
  for (int k = 0; k < 2; ++k) {
    const auto index = face_reference(&list->items[k]);
    // A Ptr or Ref with index 0 is accepted as a side without a face, but an explicit Null value
    // is refused, although face_reference reports 0 for both.
    if (!index || list->items[k].is<av::Null>()) return refuse("invalid adjacent face reference");
    if (*index == 0) continue;
    sides[k] = stretch_of_face(faces, &list->items[k]);
    if (!sides[k]) return refuse("missing adjacent wall face");
  }
  for (const char* name : {"m_firstAndLastEdgePnts", "m_interiorEdgePnts"}) {
    ArchiveValue* points = edge.field(name);
    auto* items = points ? points->get_if<av::List>() : nullptr;
    // A point list that is absent or not a list is skipped, while a malformed point inside a list
    // refuses the edge.
    if (!items) continue;
    for (ArchiveValue& item : items->items) {
      auto* point = item.get_if<av::Obj>();
      if (!point) return refuse("malformed edge point");
      ArchiveValue* uv_value = point->field("uv");
      auto* uv = uv_value ? uv_value->get_if<av::List>() : nullptr;
      if (!uv) return refuse("missing edge UV coordinates");
      if (uv->items.size() != 2) return refuse("wrong number of edge UV coordinates");
      // A side without a face has no plane that moved, so its pair is left as stored.
      for (int k = 0; k < 2; ++k)
        if (sides[k])
          if (auto t = transform_uv_value(*sides[k], uv->items[k]); !t) return t;
    }
  }
  return {};
}

// A filling must name a known face, but one without an m_placer object has nothing placed in (u,
// v) and succeeds unchanged.
std::expected<void, std::string> stretch_filling(const FaceStretches& faces, Object& fill) {
  const PlaneStretch* s = stretch_of_face(faces, fill.field("m_pGFace"));
  if (!s) return refuse("missing fill face");
  ArchiveValue* placer_value = fill.field("m_placer");
  auto* placer = placer_value ? placer_value->get_if<av::Obj>() : nullptr;
  if (!placer) return {};
  if (ArchiveValue* origin = placer->field("m_origin"))
    if (auto t = transform_uv_value(*s, *origin); !t) return t;
  if (ArchiveValue* dir = placer->field("m_dir")) {
    const auto n = dir->collect_numbers();
    if (n.size() != 2) return refuse("invalid fill direction");
    // The stretch is linear in (u, v) because the plane's origin moves along with it, so it serves
    // for directions as well as points. Length is not kept, hence the division: (0.6, 0.8) under
    // scales 2 and 1 without shear gives (1.2, 0.8), then about (0.83, 0.55). A zero or non-finite
    // length leaves the stored direction alone.
    auto d = s->apply(n[0], n[1]);
    const double len = std::hypot(d[0], d[1]);
    if (len > 0 && std::isfinite(len)) {
      d = {d[0] / len, d[1] / len};
      // Numbers that cannot be overwritten in their stored kind, such as an Int, are replaced by a
      // list of two doubles.
      if (!overwrite_numbers(*dir, d))
        *dir = av::List{{ArchiveValue(av::F64{d[0]}), ArchiveValue(av::F64{d[1]})}};
    }
  }
  return {};
}

enum class BrepClass { Other, Plane, Face, Edge, EdgeLoop, GFilling };

// Compares exact class names, so an object of a derived class, or one whose tag has no name,
// counts as Other and is passed over by the rebuild.
BrepClass brep_class(const ClassTable& table, const Object& o) {
  const std::string* name = class_name_of(table, o.tag);
  if (!name) return BrepClass::Other;
  if (*name == "Plane") return BrepClass::Plane;
  if (*name == "Face") return BrepClass::Face;
  if (*name == "Edge") return BrepClass::Edge;
  if (*name == "EdgeLoop") return BrepClass::EdgeLoop;
  if (*name == "GFilling") return BrepClass::GFilling;
  return BrepClass::Other;
}

}  // namespace

namespace {

// Tests the mesh against its own bounding box in the line's frame: each triangle has to lie flat
// on one box face, and the triangles on a face have to add up to that face's area. The comparisons
// are written negated so that a NaN fails them.
bool is_box_along(std::span<const float> positions, std::span<const std::uint32_t> indices,
                  const StraightWallLine& line, bool ends_on_line) {
  const auto b = solid_bounds(positions, wall_frame_of(line));
  if (!b) return false;
  const SolidBounds& box = *b;
  if (ends_on_line && (!(std::abs(box[0]) <= kBoxFaceTolerance) ||
                       !(std::abs(box[3] - line.length) <= kBoxFaceTolerance)))
    return false;
  // The sum of the across bounds is twice the centre's offset, hence the doubled tolerance: -0.25
  // to 0.256 sums to 0.006 and passes, being 0.003 off centre.
  if (!(box[3] - box[0] > kBoxFaceTolerance) ||
      !(std::abs(box[1] + box[4]) <= 2 * kBoxFaceTolerance))
    return false;
  const std::size_t vertices = positions.size() / 3;
  const std::size_t triangles = indices.size() / 3;
  if (triangles == 0) return false;
  // Uses the same along and across formulas as solid_bounds, so that vertices can be compared
  // directly with the box planes.
  auto local = [&](std::uint32_t i) {
    const double dx = positions[3 * i] - line.start[0], dy = positions[3 * i + 1] - line.start[1];
    return V3{dx * line.direction[0] + dy * line.direction[1],
              line.direction[0] * dy - line.direction[1] * dx, positions[3 * i + 2]};
  };
  std::array<double, 6> sums{};
  for (std::size_t t = 0; t < triangles; ++t) {
    const std::uint32_t a = indices[3 * t], b2 = indices[3 * t + 1], c = indices[3 * t + 2];
    // Must come before local(), which reads positions without a bounds check.
    if (a >= vertices || b2 >= vertices || c >= vertices) return false;
    const std::array<V3, 3> p{local(a), local(b2), local(c)};
    int face = -1;
    for (int f = 0; f < 6 && face < 0; ++f) {
      // Faces in the order: along min, across min, z min, along max, across max, z max.
      const int axis = f % 3;
      const double plane = box[f];
      if (std::abs(p[0][axis] - plane) <= kBoxFaceTolerance &&
          std::abs(p[1][axis] - plane) <= kBoxFaceTolerance &&
          std::abs(p[2][axis] - plane) <= kBoxFaceTolerance)
        face = f;
    }
    // A triangle off all six planes, such as the side of an opening or a slanted end, means the
    // solid is no box.
    if (face < 0) return false;
    // Picks the two axes lying in the face: face 1 has axis 1, so u is 2 (z) and v is 0 (along).
    const int u = (face % 3 + 1) % 3, v = (face % 3 + 2) % 3;
    // Taking the absolute value makes the area independent of the triangle's winding.
    sums[face] += std::abs((p[1][u] - p[0][u]) * (p[2][v] - p[0][v]) -
                           (p[2][u] - p[0][u]) * (p[1][v] - p[0][v])) /
                  2;
  }
  for (int f = 0; f < 6; ++f) {
    const int u = (f % 3 + 1) % 3, v = (f % 3 + 2) % 3;
    const double eu = box[u + 3] - box[u], ev = box[v + 3] - box[v];
    // Slack grows with the face's sides, as a small shift of an edge changes the area by a strip
    // along it. A face of 10 by 8 may differ from 80 by 0.144, so a hole of area 1 fails, and so
    // does a face covered twice.
    if (!(sums[f] > 0) || !(std::abs(sums[f] - eu * ev) <= 0.008 * (eu + ev))) return false;
  }
  return true;
}

}  // namespace

bool is_plain_wall_box(std::span<const float> positions, std::span<const std::uint32_t> indices,
                       const StraightWallLine& line) {
  return is_box_along(positions, indices, line, true);
}

bool is_wall_box_solid(std::span<const float> positions, std::span<const std::uint32_t> indices,
                       const StraightWallLine& line) {
  return is_box_along(positions, indices, line, false);
}

std::expected<WallBrepChange, std::string> rebuild_wall_brep(
    const ClassTable& table, DecodedRecord& record, const StraightWallLine& old_line,
    const StraightWallLine& new_line, double base_elevation, double height, WallSolidDemand shape) {
  if (!finite_line(new_line) || !std::isfinite(base_elevation) || !(new_line.length > 0) ||
      !(height > 0) || !std::isfinite(height) || !finite_line(old_line) || !(old_line.length > 0))
    return refuse("invalid wall baseline, elevation, or height");
  const GrepClasses grep = GrepClasses::borrowing_class_table(table);
  // Has to be meshed before any plane is written, since the old box is measured from it.
  const GrepBuild before = mesh_record_graphics(grep, record);
  const auto old_bounds = solid_bounds(before.mesh.positions, wall_frame_of(old_line));
  if (!old_bounds) return refuse(old_bounds.error());
  const SolidBounds& ob = *old_bounds;
  if (shape == WallSolidDemand::PlainBox &&
      !is_plain_wall_box(before.mesh.positions, before.mesh.indices, old_line))
    return refuse("wall constraint requires a plain rectangular solid");
  if (shape == WallSolidDemand::BoxAnyEnds &&
      !is_wall_box_solid(before.mesh.positions, before.mesh.indices, old_line))
    return refuse("the copied wall's solid is not a rectangular box (mitred or shaped ends)");
  // Both extents are divisors in the map below, so an empty one has to be refused first.
  const double along_extent = ob[3] - ob[0], z_extent = ob[5] - ob[2];
  if (!(along_extent > 0) || !(z_extent > 0)) return refuse("wall has empty geometry bounds");
  WallStretch map{old_line,
                  new_line,
                  ob[0],
                  new_line.length / along_extent,
                  (ob[1] + ob[4]) / 2,
                  ob[2],
                  height / z_extent,
                  base_elevation};

  WallBrepChange out;
  std::unordered_map<std::uint64_t, PlaneStretch> planes;
  // Planes go first because all later values depend on their stretches. Looping over planes rather
  // than faces maps a plane once even when several faces share it.
  for (std::uint64_t pos = 0; pos < record.objects.size(); ++pos) {
    Object& o = record.objects[pos].object;
    if (brep_class(table, o) != BrepClass::Plane) continue;
    PlaneStretch s;
    if (auto r = stretch_plane(map, o, s); !r) return refuse(r.error());
    planes[pos] = s;
    out.changed.push_back(pos);
  }
  FaceStretches faces;
  for (std::uint64_t pos = 0; pos < record.objects.size(); ++pos) {
    const ObjectEntry& entry = record.objects[pos];
    if (brep_class(table, entry.object) != BrepClass::Face) continue;
    const auto surface = single_target(record, pos, "m_pSurf");
    if (!surface) return refuse("missing wall face surface");
    if (!entry.index) return refuse("missing wall face index");
    // Planes are keyed by position in the record, but faces by archive index, which is what the
    // references in edges, loops and fillings hold. A surface that is not a Plane has no entry
    // here.
    const auto plane = planes.find(*surface);
    if (plane == planes.end()) return refuse("wall has a curved face");
    faces[*entry.index] = plane->second;
  }
  // Needs a separate pass: an edge, loop or filling may stand before its face in the record, so
  // the face map must be complete.
  for (std::uint64_t pos = 0; pos < record.objects.size(); ++pos) {
    Object& o = record.objects[pos].object;
    switch (brep_class(table, o)) {
      case BrepClass::Edge:
        if (auto r = stretch_edge(faces, o); !r) return refuse(r.error());
        break;
      case BrepClass::EdgeLoop: {
        const PlaneStretch* s = stretch_of_face(faces, o.field("m_pFace"));
        if (!s) return refuse("missing loop face");
        if (auto r = update_planar_bounds(*s, o.fields); !r) return refuse(r.error());
        break;
      }
      case BrepClass::GFilling:
        if (auto r = stretch_filling(faces, o); !r) return refuse(r.error());
        break;
      // This continue belongs to the loop, so untouched objects skip the push_back below, whereas
      // a break from the switch reaches it.
      default: continue;
    }
    out.changed.push_back(pos);
  }

  // Meshing the rewritten record tests the stored values themselves, so a plane and its (u, v)
  // data that no longer agree can show up as a wrong box.
  const GrepBuild after = mesh_record_graphics(grep, record);
  const auto nb = solid_bounds(after.mesh.positions, wall_frame_of(new_line));
  if (!nb) return refuse(nb.error());
  const double half = (ob[4] - ob[1]) / 2;
  // Thickness comes from the old box, centred on the new line: old across bounds of -0.2 and 0.4
  // ask for -0.3 and 0.3.
  const SolidBounds wanted{
      0, -half, base_elevation, new_line.length, half, base_elevation + height};
  for (int k = 0; k < 6; ++k)
    if (!(std::abs((*nb)[k] - wanted[k]) <= kRebuiltWallTolerance))
      return refuse("edited wall geometry differs from its requested axis or height");
  // Without a frame the bounds are in plain x, y, z, as the root's boxes need, not along and
  // across the wall.
  const auto world = solid_bounds(after.mesh.positions, std::nullopt);
  if (!world) return refuse(world.error());
  const Box3 box{{(*world)[0], (*world)[1], (*world)[2]}, {(*world)[3], (*world)[4], (*world)[5]}};
  Object* root = record.objects.empty() ? nullptr : &record.objects[0].object;
  if (!root) return refuse("missing element root");
  if (auto w = write_box_value(root->field("m_bBox"), box); !w) return refuse(w.error());
  // The tight box is updated where the root has one, while a failed m_bBox write refuses the
  // rebuild.
  if (ArchiveValue* tight = root->field("m_tightbBox"))
    if (auto w = write_box_value(tight, box); !w) return refuse(w.error());
  out.changed.push_back(0);
  out.world_box = *world;
  return out;
}

}  // namespace quelmar
