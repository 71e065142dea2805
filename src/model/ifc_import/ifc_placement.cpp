/*
 * Follows entity ids through a STEP file and turns placements and transformation operators into
 * transforms of three basis vectors and an origin. Attributes are read by position:
 * ifc_read_coordinates supplies the numbers, and ifc_read_direction adds the unit length that the
 * axis arithmetic relies on. An object placement resolves its parent first, by recursion, and then
 * composes the parent's transform with its own axis placement. Nothing is cached, so a parent
 * shared by many products is resolved again on each call.
 */
#include "src/model/ifc_import/ifc_placement.hpp"

#include <cmath>

#include "src/model/ifc_import/ifc_vec3.hpp"

namespace dorvek {
namespace {

using namespace ifc_vec;

// The bound is on the squared length, so a vector must be longer than 1e-6 to count as a
// direction.
bool usable(const IfcVec3& v) { return dot(v, v) > 1e-12; }

// Null past the end of the list, so an entity with too few attributes falls back to the defaults
// instead of reading out of range.
const StepValue* attribute(const StepEntity& e, std::size_t i) {
  return i < e.attributes.size() ? &e.attributes[i] : nullptr;
}

std::optional<std::uint32_t> ref_at(const StepEntity& e, std::size_t i) {
  const StepValue* v = attribute(e, i);
  return v ? v->as_ref() : std::nullopt;
}

std::optional<IfcVec3> direction_at(const StepFile& file, const StepEntity& e, std::size_t i) {
  const auto id = ref_at(e, i);
  return id ? ifc_read_direction(file, *id) : std::nullopt;
}

}  // namespace

// The inner axes are directions and must not pick up the outer origin; only the inner origin is a
// point and is moved by it.
IfcTransform IfcTransform::compose(const IfcTransform& outer, const IfcTransform& inner) {
  return {outer.apply_vector(inner.x), outer.apply_vector(inner.y), outer.apply_vector(inner.z),
          outer.apply_point(inner.origin)};
}

IfcVec3 IfcTransform::apply_vector(const IfcVec3& v) const {
  return add(add(scale(x, v[0]), scale(y, v[1])), scale(z, v[2]));
}

IfcVec3 IfcTransform::apply_point(const IfcVec3& p) const { return add(origin, apply_vector(p)); }

// Takes attribute 0 whatever the entity's class, so points and directions share it. Entries past
// the third are ignored.
std::optional<IfcVec3> ifc_read_coordinates(const StepFile& file, std::uint32_t id) {
  const StepEntity* e = file.entity(id);
  if (!e || e->attributes.empty()) return std::nullopt;
  const auto* list = e->attributes[0].as_list();
  if (!list) return std::nullopt;
  IfcVec3 p{0, 0, 0};
  for (std::size_t k = 0; k < 3 && k < list->size(); ++k) p[k] = (*list)[k].as_f64().value_or(0);
  return p;
}

std::optional<IfcVec3> ifc_read_direction(const StepFile& file, std::uint32_t id) {
  const auto c = ifc_read_coordinates(file, id);
  if (!c) return std::nullopt;
  const IfcVec3 unit = normalised_or_zero(*c);
  if (!usable(unit)) return std::nullopt;
  return unit;
}

IfcTransform ifc_resolve_placement(const StepFile& file, std::uint32_t id) {
  const StepEntity* e = file.entity(id);
  if (!e) return {};
  IfcTransform t;
  if (const auto location = ref_at(*e, 0))
    if (const auto c = ifc_read_coordinates(file, *location)) t.origin = *c;
  // In the 2D form attribute 1 is the x direction; in the 3D form below it is the z axis, and
  // attribute 2 hints at x.
  if (e->class_name == "IFCAXIS2PLACEMENT2D") {
    double ax = 1, ay = 0;
    if (const auto ref = ref_at(*e, 1))
      if (const auto c = ifc_read_coordinates(file, *ref)) {
        const IfcVec3 n = normalised_or_zero(*c);
        if (usable(n)) {
          // Only the part in the xy plane counts: (0, 0, 1) leaves nothing there, and x stays (1,
          // 0).
          const IfcVec3 planar = normalised_or_zero({n[0], n[1], 0});
          if (usable(planar)) ax = planar[0], ay = planar[1];
        }
      }
    t.x = {ax, ay, 0};
    t.y = normalised_or_zero({-ay, ax, 0});
    t.z = {0, 0, 1};
    return t;
  }
  const IfcVec3 z = direction_at(file, *e, 1).value_or(IfcVec3{0, 0, 1});
  // Without a hint world x serves, unless z lies within about 26° of it; world y is then far
  // enough from z.
  const IfcVec3 candidate =
      direction_at(file, *e, 2)
          .value_or(std::abs(z[0]) < 0.9 ? IfcVec3{1, 0, 0} : IfcVec3{0, 1, 0});
  // Removes the hint's part along z: with z (0, 0, 1), a hint of (0.6, 0, 0.8) leaves (0.6, 0, 0),
  // scaled to (1, 0, 0) below.
  IfcVec3 x = add(candidate, scale(z, -dot(candidate, z)));
  // A hint parallel to z leaves nothing to scale. The cross product with a world axis well away
  // from z cannot vanish, so the division below never meets zero.
  if (dot(x, x) <= 1e-12) x = std::abs(z[0]) >= 0.9 ? cross({0, 1, 0}, z) : cross({1, 0, 0}, z);
  x = scale(x, 1.0 / std::sqrt(dot(x, x)));
  t.x = x;
  t.y = normalised_or_zero(cross(z, x));
  t.z = z;
  return t;
}

IfcTransform ifc_resolve_object_placement(const StepFile& file, std::uint32_t id, unsigned depth) {
  // Bounds the recursion, so a placement that is its own ancestor still ends.
  if (depth > 32) return {};
  const StepEntity* e = file.entity(id);
  if (!e) return {};
  if (e->class_name == "IFCLOCALPLACEMENT") {
    // The IFC 2.0 long form gives a local placement an identity, an owner
    // and a name before what it is relative to, and makes it relative to a
    // product (whose own placement counts then) rather than a placement.
    const std::size_t first = e->attributes.size() >= 5 ? 3 : 0;
    IfcTransform parent;
    if (const auto rel_to = ref_at(*e, first))
      parent = ifc_resolve_object_placement(file, *rel_to, depth + 1);
    IfcTransform relative;
    if (const auto rel = ref_at(*e, first + 1)) relative = ifc_resolve_placement(file, *rel);
    return IfcTransform::compose(parent, relative);
  }
  if (e->class_name.size() >= 17 && e->class_name.starts_with("IFCAXIS2PLACEMENT"))
    return ifc_resolve_placement(file, id);
  // A product: its object placement (attribute 5).
  if (e->attributes.size() >= 7)
    if (const auto placement = ref_at(*e, 5))
      return ifc_resolve_object_placement(file, *placement, depth + 1);
  return {};
}

IfcTransform ifc_resolve_transform_operator(const StepFile& file, std::optional<std::uint32_t> id) {
  if (!id) return {};
  const StepEntity* e = file.entity(*id);
  if (!e) return {};
  const auto axis1 = direction_at(file, *e, 0);
  const auto axis2 = direction_at(file, *e, 1);
  IfcVec3 origin{0, 0, 0};
  if (const auto o = ref_at(*e, 2))
    if (const auto c = ifc_read_coordinates(file, *o)) origin = *c;
  const auto number = [&](std::size_t index, double fallback) {
    const StepValue* v = attribute(*e, index);
    return v ? v->as_f64().value_or(fallback) : fallback;
  };
  const double s = number(3, 1.0);
  // The non-uniform operators scale each axis by its own factor, the
  // second and third defaulting to the first: panels and studs drawn from
  // one unit block depend on it.
  double s2 = s, s3 = s;
  if (e->class_name == "IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM") {
    // Attribute 4 is the third axis in 3D, so the factors there start at 5; the 2D form has its
    // second factor at 4.
    s2 = number(5, s);
    s3 = number(6, s);
  } else if (e->class_name == "IFCCARTESIANTRANSFORMATIONOPERATOR2DNONUNIFORM") {
    s2 = number(4, s);
  }
  const auto axis3 = direction_at(file, *e, 4);
  const IfcVec3 x = axis1.value_or(IfcVec3{1, 0, 0});
  // A missing y is built from z and x in the order that keeps the basis right-handed: x (0, 1, 0)
  // gives y (-1, 0, 0).
  const IfcVec3 y = axis2 ? *axis2 : normalised_or_zero(cross(axis3.value_or(IfcVec3{0, 0, 1}), x));
  const IfcVec3 z = axis3 ? *axis3 : normalised_or_zero(cross(x, y));
  // The factors become the lengths of the basis vectors; the origin is not scaled.
  return {scale(x, s), scale(y, s2), scale(z, s3), origin};
}

}  // namespace dorvek
