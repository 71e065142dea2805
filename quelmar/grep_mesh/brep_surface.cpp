#include "quelmar/grep_mesh/brep_surface.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/base/check.hpp"
#include "quelmar/base/word_map.hpp"
#include "quelmar/grep_mesh/angle_cos_sin.hpp"
#include "quelmar/grep_mesh/class_names.hpp"
#include "quelmar/grep_mesh/geometry_fields.hpp"
#include "quelmar/grep_mesh/plane_byte_layout.hpp"
#include "quelmar/grep_mesh/record_bytes.hpp"
#include "quelmar/grep_mesh/vec3_math.hpp"

namespace quelmar {

namespace {

using namespace vec;

double h00(double s) { return 2 * s * s * s - 3 * s * s + 1; }
double h10(double s) { return s * s * s - 2 * s * s + s; }
double h01(double s) { return 3 * s * s - 2 * s * s * s; }
double h11(double s) { return s * s * s - s * s; }

NodeKind kind_at(const GrepClasses& grep, const DecodedRecord& record, std::uint64_t position) {
  return grep.kind_of(record.objects[position].object.tag);
}

std::optional<curve::HermiteSpline> read_spline(const Object& o) {
  const ArchiveValue* nodes_value = last_field_named(o, "m_NodeArray"_field);
  const auto* nodes = nodes_value ? nodes_value->get_if<av::List>() : nullptr;
  if (!nodes) return std::nullopt;
  curve::HermiteSpline out;
  for (const ArchiveValue& item : nodes->items) {
    const auto* node = item.get_if<av::Obj>();
    if (!node || node->fields.empty()) return std::nullopt;
    const auto t = read_number_field(*node, "m_iParametr"_field);
    const auto p = read_xyz_field(*node, "m_iPoint"_field);
    const auto d = read_xyz_field(*node, "m_iTangent"_field);
    if (!t || !p || !d) return std::nullopt;
    out.parameters.push_back(*t);
    out.points.push_back(*p);
    out.tangents.push_back(*d);
  }
  if (out.parameters.size() < 2) return std::nullopt;
  return out;
}

std::optional<HermiteGrid> read_hermite_grid(const Object& o) {
  HermiteGrid g;
  const ArchiveValue* u = last_field_named(o, "m_uParams"_field);
  const ArchiveValue* v = last_field_named(o, "m_vParams"_field);
  if (!u || !v) return std::nullopt;
  g.u_params = u->collect_numbers();
  g.v_params = v->collect_numbers();
  const std::size_t nu = g.u_params.size(), nv = g.v_params.size();
  const ArchiveValue* nodes_value = last_field_named(o, "m_NodeArray"_field);
  const auto* nodes = nodes_value ? nodes_value->get_if<av::List>() : nullptr;
  if (!nodes || nu < 2 || nv < 2 || nodes->items.size() / nu != nv ||
      nodes->items.size() != nu * nv)
    return std::nullopt;
  for (const ArchiveValue& item : nodes->items) {
    const auto* node = item.get_if<av::Obj>();
    if (!node) return std::nullopt;
    const auto p = read_xyz_field(*node, "m_iPoint"_field);
    const ArchiveValue* tangent = last_field_named(*node, "m_iTangent"_field);
    const auto t = tangent ? tangent->numbers6() : std::nullopt;
    const auto twist = read_xyz_field(*node, "m_iMixedDer"_field);
    if (!p || !t || !twist) return std::nullopt;
    g.points.push_back(*p);
    g.u_tangents.push_back({(*t)[0], (*t)[1], (*t)[2]});
    g.v_tangents.push_back({(*t)[3], (*t)[4], (*t)[5]});
    g.twists.push_back(*twist);
  }
  return g;
}

std::optional<surface::RuledSide> read_ruled_side(const GrepClasses& grep,
                                                  const DecodedRecord& record,
                                                  std::uint64_t position, FieldName curve_field,
                                                  FieldName point_field) {
  if (const auto target = first_pointer_target(record, position, curve_field)) {
    const Object& c = record.objects[*target].object;
    const ArchiveValue* ends_value = last_field_named(c, "m_endParams"_field);
    const auto ends = ends_value ? ends_value->xy() : std::nullopt;
    if (!ends) return std::nullopt;
    auto curve = read_curve_definition(kind_at(grep, record, *target), c);
    if (!curve) return std::nullopt;
    return surface::RuledCurveSide{std::move(*curve), (*ends)[0], (*ends)[1]};
  }
  const auto point = read_xyz_field(record.objects[position].object, point_field);
  if (!point) return std::nullopt;
  return *point;
}

// The stored bytes of the plane at `position`, `o` its object, where the
// record holds it without values and they hold the table's layout at its
// places (`PlaneByteLayout::places`, as every table met so far has them);
// null else. Its vectors are read from them straight into the surface: read
// as a plane first, each face's surface was made twice over, and copied
// between them in one block move of a plane's bytes.
const std::uint8_t* plane_bytes_at_places(const GrepClasses& grep, const DecodedRecord& record,
                                          std::uint64_t position, const Object& o,
                                          const RecordBytes* bytes) {
  const PlaneByteLayout* layout = grep.plane_layout.get();
  if (!bytes || !layout || !layout->places || !o.fields.empty() || o.tag != layout->tag)
    return nullptr;
  // What `read_plane_bytes` finds of them.
  const auto stored = stored_bytes_of(record, position, *bytes);
  if (stored.empty() || stored.size() != layout->places->bytes) return nullptr;
  return stored.data();
}

// The origin and axes of the plane at `position` as `read_plane_bytes`
// gives them, for a layout without its places.
std::optional<PlaneBytesRead> plane_of_bytes(const GrepClasses& grep, const DecodedRecord& record,
                                             std::uint64_t position, const Object& o,
                                             const RecordBytes* bytes) {
  const PlaneByteLayout* layout = grep.plane_layout.get();
  if (!bytes || !layout || layout->places || !o.fields.empty() || o.tag != layout->tag)
    return std::nullopt;
  const auto stored = stored_bytes_of(record, position, *bytes);
  if (stored.empty()) return std::nullopt;
  return read_plane_bytes(*layout, stored);
}

// Any other plane, from its values: where the record holds it without them
// (its bytes do not hold the layout), read again whole from its bytes as the
// record's decode read them. Apart, because the room it is read into, made
// for every plane where it was set up beside the bytes' read, was cleared
// for each of them: a sixth of reading a face's surface.
[[gnu::noinline]] std::optional<surface::Plane> plane_of_values(const GrepClasses& grep,
                                                                const DecodedRecord& record,
                                                                std::uint64_t position,
                                                                const RecordBytes* bytes) {
  std::optional<ArenaDecodedObject> again;
  const Object* plane = &record.objects[position].object;
  const PlaneByteLayout* layout = grep.plane_layout.get();
  if (bytes && layout && plane->fields.empty() && plane->tag == layout->tag)
    if (const Object* whole = object_with_values(record, position, bytes, again)) plane = whole;
  const auto origin = read_xyz_field(*plane, "m_origin"_field);
  const auto x = origin ? read_xyz_field(*plane, "m_xVec"_field) : std::nullopt;
  const auto y = x ? read_xyz_field(*plane, "m_yVec"_field) : std::nullopt;
  if (!y) return std::nullopt;
  return surface::Plane{*origin, *x, *y};
}

std::optional<BrepSurface> read_supported(const GrepClasses& grep, const DecodedRecord& record,
                                          std::uint64_t position, NodeKind kind) {
  const Object& o = record.objects[position].object;
  switch (kind) {
    case NodeKind::CylSurf: {
      const auto c = read_xyz_field(o, "m_center"_field);
      const auto x = c ? read_xyz_field(o, "m_xVec"_field) : std::nullopt;
      const auto y = x ? read_xyz_field(o, "m_yVec"_field) : std::nullopt;
      const auto z = y ? read_xyz_field(o, "m_zVec"_field) : std::nullopt;
      const auto r = z ? read_number_field(o, "m_radius"_field) : std::nullopt;
      if (!r) return std::nullopt;
      return surface::Cylinder{*c, *x, *y, *z, *r};
    }
    case NodeKind::ConeSurf: {
      const auto h = read_number_field(o, "m_halfAngle"_field);
      const auto c = h ? read_xyz_field(o, "m_center"_field) : std::nullopt;
      const auto x = c ? read_xyz_field(o, "m_xVec"_field) : std::nullopt;
      const auto y = x ? read_xyz_field(o, "m_yVec"_field) : std::nullopt;
      const auto z = y ? read_xyz_field(o, "m_zVec"_field) : std::nullopt;
      if (!z) return std::nullopt;
      return surface::Cone{*c, *x, *y, *z, std::sin(*h), std::cos(*h)};
    }
    case NodeKind::SurfRev: {
      const auto c = read_xyz_field(o, "m_center"_field);
      const auto x = c ? read_xyz_field(o, "m_xVec"_field) : std::nullopt;
      const auto y = x ? read_xyz_field(o, "m_yVec"_field) : std::nullopt;
      const auto z = y ? read_xyz_field(o, "m_zVec"_field) : std::nullopt;
      if (!z) return std::nullopt;
      const auto target = first_pointer_target(record, position, "m_pProfileCurve"_field);
      if (!target) return std::nullopt;
      auto profile =
          read_curve_definition(kind_at(grep, record, *target), record.objects[*target].object);
      if (!profile) return std::nullopt;
      return surface::Revolution{std::move(*profile), *c, *x, *y, *z};
    }
    case NodeKind::RuledSurf: {
      auto first =
          read_ruled_side(grep, record, position, "m_pProfileCurve1"_field, "m_Point1"_field);
      if (!first) return std::nullopt;
      auto second =
          read_ruled_side(grep, record, position, "m_pProfileCurve2"_field, "m_Point2"_field);
      if (!second) return std::nullopt;
      return surface::Ruled{std::move(*first), std::move(*second)};
    }
    case NodeKind::HermiteSurf: {
      auto grid = read_hermite_grid(o);
      if (!grid) return std::nullopt;
      return surface::Hermite{std::make_unique<HermiteGrid>(std::move(*grid))};
    }
    default: return std::nullopt;
  }
}

Vec3 hermite_surface_point(const HermiteGrid& g, double u, double v) {
  const KnotSpan su = find_knot_span(g.u_params, u);
  const KnotSpan sv = find_knot_span(g.v_params, v);
  const double du = g.u_params[su.index + 1] - g.u_params[su.index];
  const double dv = g.v_params[sv.index + 1] - g.v_params[sv.index];
  const double s = su.local, t = sv.local;
  const double value_u[2] = {h00(s), h01(s)}, tangent_u[2] = {h10(s) * du, h11(s) * du};
  const double value_v[2] = {h00(t), h01(t)}, tangent_v[2] = {h10(t) * dv, h11(t) * dv};
  const std::size_t nu = g.u_params.size();
  Vec3 p{0, 0, 0};
  for (int b = 0; b < 2; ++b)
    for (int a = 0; a < 2; ++a) {
      const std::size_t k = (su.index + a) + nu * (sv.index + b);
      p = add(p, scale(g.points[k], value_u[a] * value_v[b]));
      p = add(p, scale(g.u_tangents[k], tangent_u[a] * value_v[b]));
      p = add(p, scale(g.v_tangents[k], value_u[a] * tangent_v[b]));
      p = add(p, scale(g.twists[k], tangent_u[a] * tangent_v[b]));
    }
  return p;
}

// Never inlined: the points of a ruled surface and the sides its normals
// share between vertices must be the same bits, and a copy inlined into
// one caller may take an arc's sine and cosine in one call, which need not
// round as the two calls do.
[[gnu::noinline]] Vec3 ruled_side_point(const surface::RuledSide& side, double u) {
  if (const auto* point = std::get_if<Vec3>(&side)) return *point;
  const auto& c = std::get<surface::RuledCurveSide>(side);
  return eval_curve_point(c.curve, c.start + u * (c.end - c.start));
}

// A ruled surface's point at `v` between its sides' points at the same u.
Vec3 ruled_point(const Vec3& first, const Vec3& second, double v) {
  return add(scale(first, 1 - v), scale(second, v));
}

// A surface of revolution's point from its profile's point `q` at v and the
// cosine and sine of u.
Vec3 revolved_point(const surface::Revolution& k, const Vec3& q, double c, double sn) {
  Vec3 p = add(k.origin, scale(k.x_axis, q[0] * c - q[1] * sn));
  p = add(p, scale(k.y_axis, q[0] * sn + q[1] * c));
  return add(p, scale(k.axis, q[2]));
}

// A ruled surface's two sides at u and a step either side of it: all that
// its normal at (u, v) reads of them, whatever v.
constexpr double kNormalStep = 1e-5;
struct RuledSidesNear {
  Vec3 first, second, first_after, second_after, first_before, second_before;
};

RuledSidesNear ruled_sides_near(const surface::Ruled& r, double u) {
  constexpr double e = kNormalStep;
  return {ruled_side_point(r.first, u),     ruled_side_point(r.second, u),
          ruled_side_point(r.first, u + e), ruled_side_point(r.second, u + e),
          ruled_side_point(r.first, u - e), ruled_side_point(r.second, u - e)};
}

// Central differences of the points `eval_surface_point` gives, to the bit.
Vec3 ruled_normal(const RuledSidesNear& k, double v) {
  constexpr double e = kNormalStep;
  const Vec3 du = sub(ruled_point(k.first_after, k.second_after, v),
                      ruled_point(k.first_before, k.second_before, v));
  const Vec3 dv = sub(ruled_point(k.first, k.second, v + e), ruled_point(k.first, k.second, v - e));
  return normalised(cross(du, dv));
}

// IEEE 754 total order as a signed integer key.
std::int64_t total_order_key(double x) {
  const auto bits = std::bit_cast<std::int64_t>(x);
  return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

}  // namespace

bool surface_has_angular_u(const BrepSurface& s) {
  return std::holds_alternative<surface::Cylinder>(s) || std::holds_alternative<surface::Cone>(s) ||
         std::holds_alternative<surface::Revolution>(s);
}

std::expected<BrepSurface, std::string> read_surface_definition(const GrepClasses& grep,
                                                                const DecodedRecord& record,
                                                                std::uint64_t position,
                                                                const RecordBytes* bytes) {
  if (position >= record.objects.size()) return std::unexpected(std::string("0x0"));
  const Object& o = record.objects[position].object;
  const NodeKind kind = grep.kind_of(o.tag);
  // A plane, the surface of nearly every face, goes straight into the
  // result: held first as a plane, then as any surface, it was copied
  // twice on its way there.
  if (kind == NodeKind::Plane) {
    if (const std::uint8_t* plane = plane_bytes_at_places(grep, record, position, o, bytes)) {
      const PlaneByteLayout::Places& at = *grep.plane_layout->places;
      return std::expected<BrepSurface, std::string>(
          std::in_place, std::in_place_type<surface::Plane>, plane_vector_at(plane + at.origin),
          plane_vector_at(plane + at.x_axis), plane_vector_at(plane + at.y_axis));
    }
    if (const auto read = plane_of_bytes(grep, record, position, o, bytes))
      return std::expected<BrepSurface, std::string>(
          std::in_place, std::in_place_type<surface::Plane>, (*read)[0], (*read)[1], (*read)[2]);
    if (const auto read = plane_of_values(grep, record, position, bytes)) return *read;
  } else if (kind > NodeKind::Plane && kind <= NodeKind::HermiteSurf) {
    if (auto s = read_supported(grep, record, position, kind)) return std::move(*s);
  }
  std::string label = class_name_of_tag(*grep.table, o.tag);
  if (position < record.pointer_targets.size()) {
    std::vector<std::uint64_t> targets;
    for (const std::uint64_t t : record.pointer_targets[position])
      if (t != kNoPosition) targets.push_back(t);
    if (!targets.empty()) {
      label += '(';
      const auto names = class_names_of_objects(record, *grep.table, targets);
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) label += ',';
        label += names[i];
      }
      label += ')';
    }
  }
  return std::unexpected(std::move(label));
}

std::optional<BrepCurve> read_curve_definition(NodeKind kind, const Object& o) {
  switch (kind) {
    case NodeKind::Arc: {
      const auto c = read_xyz_field(o, "m_center"_field);
      const auto x = c ? read_xyz_field(o, "m_xVec"_field) : std::nullopt;
      const auto y = x ? read_xyz_field(o, "m_yVec"_field) : std::nullopt;
      const auto r = y ? read_number_field(o, "m_radius"_field) : std::nullopt;
      if (!r) return std::nullopt;
      return curve::Arc{*c, *x, *y, *r};
    }
    case NodeKind::Line: {
      const auto origin = read_xyz_field(o, "m_origin"_field);
      const auto d = origin ? read_xyz_field(o, "m_dirVec"_field) : std::nullopt;
      if (!d) return std::nullopt;
      return curve::Line{*origin, *d};
    }
    case NodeKind::Ellipse: {
      const auto c = read_xyz_field(o, "m_center"_field);
      const auto x = c ? read_xyz_field(o, "m_xVec"_field) : std::nullopt;
      const auto y = x ? read_xyz_field(o, "m_yVec"_field) : std::nullopt;
      const auto rx = y ? read_number_field(o, "m_xLen"_field) : std::nullopt;
      const auto ry = rx ? read_number_field(o, "m_yLen"_field) : std::nullopt;
      if (!ry) return std::nullopt;
      return curve::Ellipse{*c, *x, *y, *rx, *ry};
    }
    case NodeKind::HermiteSpline:
      if (auto s = read_spline(o)) return std::move(*s);
      return std::nullopt;
    default: return std::nullopt;
  }
}

KnotSpan find_knot_span(std::span<const double> params, double x) {
  const std::size_t n = params.size();
  if (n < 2) return {0, 0};
  const std::int64_t key = total_order_key(x);
  std::size_t lo = 0, hi = n;  // first index whose key is not below x's
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (total_order_key(params[mid]) < key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  std::size_t i = 0;
  if (lo < n && total_order_key(params[lo]) == key) {
    i = lo;
  } else {
    i = lo == 0 ? 0 : lo - 1;
  }
  if (i > n - 2) i = n - 2;
  const double diff = params[i + 1] - params[i];
  const double s = (diff == 0 || std::isnan(diff)) ? 0 : (x - params[i]) / diff;
  return {i, s};
}

Vec3 eval_curve_point(const BrepCurve& c, double t) {
  return std::visit(
      [t](const auto& k) -> Vec3 {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, curve::Arc>) {
          return add(
              k.centre,
              scale(add(scale(k.x_axis, std::cos(t)), scale(k.y_axis, std::sin(t))), k.radius));
        } else if constexpr (std::is_same_v<K, curve::Line>) {
          return add(k.origin, scale(k.direction, t));
        } else if constexpr (std::is_same_v<K, curve::Ellipse>) {
          return add(add(k.centre, scale(k.x_axis, k.x_radius * std::cos(t))),
                     scale(k.y_axis, k.y_radius * std::sin(t)));
        } else {
          const KnotSpan span = find_knot_span(k.parameters, t);
          const std::size_t i = span.index;
          const double d = k.parameters[i + 1] - k.parameters[i];
          const double s = span.local;
          Vec3 p = scale(k.points[i], h00(s));
          p = add(p, scale(k.tangents[i], h10(s) * d));
          p = add(p, scale(k.points[i + 1], h01(s)));
          return add(p, scale(k.tangents[i + 1], h11(s) * d));
        }
      },
      c);
}

namespace {
Vec3 plane_point(const surface::Plane& k, double u, double v) {
  return add(add(k.origin, scale(k.x_axis, u)), scale(k.y_axis, v));
}

Vec3 cylinder_point(const surface::Cylinder& k, double cos_u, double sin_u, double v) {
  const Vec3 radial = add(scale(k.x_axis, cos_u), scale(k.y_axis, sin_u));
  return add(add(k.origin, scale(radial, k.radius)), scale(k.axis, v));
}

Vec3 cone_point(const surface::Cone& k, double cos_u, double sin_u, double v) {
  const Vec3 radial = add(scale(k.x_axis, cos_u), scale(k.y_axis, sin_u));
  const Vec3 ray = add(scale(k.axis, k.cos_half_angle), scale(radial, k.sin_half_angle));
  return add(k.apex, scale(ray, v));
}
}  // namespace

bool surface_turns_by_angle(const BrepSurface& s) {
  return std::holds_alternative<surface::Cylinder>(s) || std::holds_alternative<surface::Cone>(s);
}

Vec3 eval_turned_surface_point(const BrepSurface& s, double cos_u, double sin_u, double v) {
  if (const auto* cylinder = std::get_if<surface::Cylinder>(&s))
    return cylinder_point(*cylinder, cos_u, sin_u, v);
  const auto* cone = std::get_if<surface::Cone>(&s);
  QUELMAR_CHECK(cone != nullptr,
                "a turned surface point asked of a surface that turns by no angle");
  return cone_point(*cone, cos_u, sin_u, v);
}

Vec3 eval_surface_point(const BrepSurface& s, double u, double v) {
  return std::visit(
      [u, v](const auto& k) -> Vec3 {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, surface::Plane>) {
          return plane_point(k, u, v);
        } else if constexpr (std::is_same_v<K, surface::Cylinder>) {
          const auto [c, sn] = kept_cos_sin(u);
          return cylinder_point(k, c, sn, v);
        } else if constexpr (std::is_same_v<K, surface::Cone>) {
          const auto [c, sn] = kept_cos_sin(u);
          return cone_point(k, c, sn, v);
        } else if constexpr (std::is_same_v<K, surface::Revolution>) {
          const auto [c, sn] = kept_cos_sin(u);
          return revolved_point(k, eval_curve_point(k.profile, v), c, sn);
        } else if constexpr (std::is_same_v<K, surface::Ruled>) {
          return ruled_point(ruled_side_point(k.first, u), ruled_side_point(k.second, u), v);
        } else {
          return hermite_surface_point(*k.grid, u, v);
        }
      },
      s);
}

namespace {
// The angle's cosine and sine are those its point was lifted with, kept
// (angle_cos_sin.hpp): a refined cone's vertices took two calls of libm
// each for their normals.
Vec3 cylinder_normal(const surface::Cylinder& c, double u) {
  const auto [cos_u, sin_u] = kept_cos_sin(u);
  return normalised(add(scale(c.x_axis, cos_u), scale(c.y_axis, sin_u)));
}

Vec3 cone_normal(const surface::Cone& c, double u, double v) {
  const auto [cos_u, sin_u] = kept_cos_sin(u);
  const Vec3 radial = add(scale(c.x_axis, cos_u), scale(c.y_axis, sin_u));
  const Vec3 n = normalised(sub(scale(radial, c.cos_half_angle), scale(c.axis, c.sin_half_angle)));
  return v < 0 ? scale(n, -1) : n;
}
}  // namespace

Vec3 surface_normal(const BrepSurface& s, double u, double v) {
  if (const auto* p = std::get_if<surface::Plane>(&s)) return plane_normal(*p);
  if (const auto* c = std::get_if<surface::Cylinder>(&s)) return cylinder_normal(*c, u);
  if (const auto* c = std::get_if<surface::Cone>(&s)) return cone_normal(*c, u, v);
  constexpr double e = kNormalStep;
  // The four points of the differences share what depends on one parameter
  // alone: on a ruled surface the two sides at u (the four evaluations read
  // eight side points, two of them twice), on a surface of revolution the
  // profile at v and the angle u. Each point is the one `eval_surface_point`
  // gives, to the bit.
  if (const auto* r = std::get_if<surface::Ruled>(&s))
    return ruled_normal(ruled_sides_near(*r, u), v);
  if (const auto* k = std::get_if<surface::Revolution>(&s)) {
    const Vec3 q = eval_curve_point(k->profile, v);
    const auto [c, sn] = kept_cos_sin(u);
    const auto [c_above, s_above] = kept_cos_sin(u + e);
    const auto [c_below, s_below] = kept_cos_sin(u - e);
    const Vec3 du =
        sub(revolved_point(*k, q, c_above, s_above), revolved_point(*k, q, c_below, s_below));
    const Vec3 dv = sub(revolved_point(*k, eval_curve_point(k->profile, v + e), c, sn),
                        revolved_point(*k, eval_curve_point(k->profile, v - e), c, sn));
    return normalised(cross(du, dv));
  }
  const Vec3 du = sub(eval_surface_point(s, u + e, v), eval_surface_point(s, u - e, v));
  const Vec3 dv = sub(eval_surface_point(s, u, v + e), eval_surface_point(s, u, v - e));
  return normalised(cross(du, dv));
}

void surface_points_to(const BrepSurface& s, std::span<const std::array<double, 2>> points,
                       Vec3* out) {
  if (const auto* plane = std::get_if<surface::Plane>(&s)) {
    plane_points_to(*plane, points.data(), points.size(), out);
    return;
  }
  for (const auto& [u, v] : points) *out++ = eval_surface_point(s, u, v);
}

void surface_points(const BrepSurface& s, std::span<const std::array<double, 2>> points,
                    std::vector<Vec3>& out) {
  const std::size_t at = out.size();
  out.resize(at + points.size());
  surface_points_to(s, points, out.data() + at);
}

void surface_normals(const BrepSurface& s, std::span<const std::array<double, 2>> points,
                     std::vector<Vec3>& out) {
  out.reserve(out.size() + points.size());
  // A cylinder's and a cone's normals are their angles' (and a cone's side
  // of its apex), the angles' cosines and sines those their points were
  // lifted with: worked out point by point from the kept values
  // (angle_cos_sin.hpp). A table of each angle's first vertex, for the
  // vertices that share angles by columns, was a heap block a face, grown
  // and rehashed again and again by a refined one.
  if (const auto* c = std::get_if<surface::Cylinder>(&s)) {
    for (const auto& [u, v] : points) out.push_back(cylinder_normal(*c, u));
    return;
  }
  if (const auto* c = std::get_if<surface::Cone>(&s)) {
    for (const auto& [u, v] : points) out.push_back(cone_normal(*c, u, v));
    return;
  }
  const auto* r = std::get_if<surface::Ruled>(&s);
  if (!r) {
    for (const auto& [u, v] : points) out.push_back(surface_normal(s, u, v));
    return;
  }
  // Keyed by the bits of u (equal bits, equal sides), their high half
  // folded into the low: the table hashes by multiplying, and the low bits
  // of a parameter like 0.25 are all zero, which crowded such keys into a
  // few slots. The fold keeps distinct bits distinct.
  const auto key_of = [](double u) {
    const auto bits = std::bit_cast<std::uint64_t>(u);
    return bits ^ (bits >> 32);
  };
  constexpr std::uint64_t kNoKey = ~std::uint64_t{0};  // a NaN the table cannot hold as a key
  WordMap<std::uint32_t> known;
  std::vector<RuledSidesNear> sides;
  sides.reserve(points.size());
  for (const auto& [u, v] : points) {
    const std::uint64_t key = key_of(u);
    if (key == kNoKey) {
      out.push_back(ruled_normal(ruled_sides_near(*r, u), v));
      continue;
    }
    const std::uint32_t* at = known.find(key);
    if (!at) {
      known.insert(key, static_cast<std::uint32_t>(sides.size()));
      sides.push_back(ruled_sides_near(*r, u));
      at = known.find(key);
    }
    out.push_back(ruled_normal(sides[*at], v));
  }
}

std::pair<double, double> parameter_scale(const BrepSurface& s, double u, double v) {
  if (const auto* p = std::get_if<surface::Plane>(&s)) return plane_parameter_scale(*p);
  constexpr double e = 1e-4;
  const double su =
      length(sub(eval_surface_point(s, u + e, v), eval_surface_point(s, u - e, v))) / 2e-4;
  const double sv =
      length(sub(eval_surface_point(s, u, v + e), eval_surface_point(s, u, v - e))) / 2e-4;
  return {std::max(su, 1e-6), std::max(sv, 1e-6)};
}

}  // namespace quelmar
