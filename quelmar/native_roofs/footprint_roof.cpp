/*
 * Reads a rectangular footprint roof from its stored records and accepts it only when it has one
 * of three forms: no slopes, four equal slopes, or two equal slopes on opposite sides. The roof
 * record gives type, level, offset and loop; the sketch record gives the plane, the four lines and
 * their slope data. The helpers fill one shared `FootprintRoof` in a fixed order, because later
 * ones use the ids and the plane elevation that earlier ones set. A caller gets the filled value
 * only if all steps pass, otherwise an error.
 */
#include "quelmar/native_roofs/footprint_roof.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "quelmar/access/record_accessors.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/native_floors/active_records.hpp"
#include "quelmar/native_floors/floor_profile.hpp"
#include "quelmar/native_openings/native_2023_gate.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

// Used as an absolute limit for distances, for the vertical part of the plane's axes and for the
// difference between hip angles.
constexpr double kTolerance = 1e-6;
constexpr std::int64_t kRoofLevelOffsetParam = -1001701;  // ROOF_LEVEL_OFFSET_PARAM

// The one answer for any roof outside the accepted forms, whichever detail failed.
RvtError unsupported() { return RvtError::malformed("unsupported rectangular footprint roof"); }

// A missing field or one that is not a list is not taken as empty, so a record laid out
// differently is refused rather than assumed plain.
bool empty_list(const Object& object, std::string_view name) {
  const ArchiveValue* v = object.field(name);
  const auto* list = v ? v->get_if<av::List>() : nullptr;
  return list && list->items.empty();
}

// Null when the field does not lead to a single object or its position lies outside the record.
// The result points into `record` and must not outlive it.
const Object* single_target(const DecodedRecord& record, std::uint64_t position,
                            std::string_view name) {
  const auto target = record.single_field_pointer_target(position, name);
  return target && *target < record.objects.size() ? &record.objects[*target].object : nullptr;
}

bool near(const std::array<double, 2>& a, const std::array<double, 2>& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1]) <= kTolerance;
}

// The roof object's own checks (its class and plainness, its type, level,
// offset and loop); the loop's position, or none.
std::optional<std::uint64_t> plain_roof(const ClassTable& classes, const DecodedRecord& record,
                                        FootprintRoof& out) {
  const Object& root = record.objects[0].object;
  // These fields are compared as optionals: a missing `m_famId` is unequal to -1 and a missing
  // `m_moribund` is unequal to false, so absence refuses the roof just as a wrong value does.
  if (!class_named(classes, root.tag, "ProfileRoof") || field_element_id(root, "m_famId") != -1 ||
      bool_field(root, "m_moribund") != false || field_element_id(root, "m_upToLevelId") != -1 ||
      bool_field(root, "m_verticallyExtruded") != false || !empty_list(root, "m_slopeCurves") ||
      !empty_list(root, "m_constrInfo"))
    return std::nullopt;
  const Object* steps = single_target(record, 0, "m_geomSteps");
  if (!steps) return std::nullopt;
  for (const std::string_view name :
       {"m_bRepAdjustGList", "m_bRepCutOutGList", "m_bRepPostCutOutGList", "m_bRepTweakGList"})
    if (!empty_list(*steps, name)) return std::nullopt;
  std::optional<double> offset;
  for (const ObjectEntry& entry : record.objects) {
    // A shape edit step is tolerated when it is marked dormant; one without the flag is refused.
    if (class_named(classes, entry.object.tag, "SlabShapeEditGStep") &&
        bool_field(entry.object, "m_dormant") != true)
      return std::nullopt;
    // The first offset found wins. The loop still goes on to the last object, since a shape edit
    // step may come after the offset; breaking out here would miss it.
    if (offset || !class_named(classes, entry.object.tag, "ParamValueSetDouble")) continue;
    const ArchiveValue* set = entry.object.field("m_paramSet");
    const auto* list = set ? set->get_if<av::List>() : nullptr;
    if (!list) continue;
    for (const ArchiveValue& item : list->items) {
      const auto* e = item.get_if<av::Obj>();
      if (!e || field_element_id(*e, "m_paramId") != kRoofLevelOffsetParam) continue;
      if (const auto value = number_of(e->field("m_value"))) {
        offset = *value;
        break;
      }
    }
  }
  // A roof that stores no offset parameter is read as sitting at its level, with offset 0.
  out.offset = offset.value_or(0);
  if (!std::isfinite(out.offset)) return std::nullopt;
  const auto type = positive_field_element_id(root, "m_roofAttributesId");
  const auto level = positive_field_element_id(root, "m_assocLevelId");
  if (!type || !level || !positive_field_element_id(root, "m_sketchId")) return std::nullopt;
  out.roof_type_id = *type;
  out.level_id = *level;
  // An empty result here means refusal too: the caller treats a missing loop position like a
  // failed check.
  return record.single_field_pointer_target(0, "m_curveLoops");
}

// The sketch root and its plane; false when they are not the roof's.
bool plain_sketch(const ClassTable& classes, const DecodedRecord& sketch, FootprintRoof& out) {
  // `out.roof_id` and `out.sketch_id` must be set before this call, as the sketch has to point
  // back to that roof and carry that id.
  const Object& root = sketch.objects[0].object;
  const auto plane_id = positive_field_element_id(root, "m_sketchPlaneId");
  if (!class_named(classes, root.tag, "VarSketch") ||
      positive_field_element_id(root, "m_userId") != out.roof_id ||
      positive_field_element_id(root, "m_id") != out.sketch_id || !plane_id)
    return false;
  out.sketch_plane_id = *plane_id;
  const Object* plane = single_target(sketch, 0, "m_pPlane");
  if (!plane || !class_named(classes, plane->tag, "Plane")) return false;
  const ArchiveValue* o = plane->field("m_origin");
  const ArchiveValue* x = plane->field("m_xVec");
  const ArchiveValue* y = plane->field("m_yVec");
  const auto origin = o ? o->finite_xyz() : std::nullopt;
  const auto x_vec = x ? x->finite_xyz() : std::nullopt;
  const auto y_vec = y ? y->finite_xyz() : std::nullopt;
  // Both axes without a vertical part mean a horizontal plane, so the z of its origin holds for
  // the whole plane and can serve as the elevation.
  if (!origin || !x_vec || !y_vec || std::fabs((*x_vec)[2]) > kTolerance ||
      std::fabs((*y_vec)[2]) > kTolerance)
    return false;
  out.plane_elevation = (*origin)[2];
  return true;
}

// The rectangle of the loop's four vertices; false for any other outline.
bool rectangle(const std::vector<std::array<double, 2>>& p, FootprintRoof& out) {
  if (p.size() != 4) return false;
  out.min_corner = out.max_corner = p[0];
  for (const auto& v : p)
    for (int a = 0; a < 2; ++a) {
      // The box around the vertices is only a candidate; the tests below decide whether the loop
      // really follows its outline.
      out.min_corner[a] = std::min(out.min_corner[a], v[a]);
      out.max_corner[a] = std::max(out.max_corner[a], v[a]);
    }
  for (int a = 0; a < 2; ++a)
    if (!(out.max_corner[a] - out.min_corner[a] > kTolerance)) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& a = p[i];
    const auto& b = p[(i + 1) % 4];
    const bool flat_x = std::fabs(b[0] - a[0]) <= kTolerance;
    const bool flat_y = std::fabs(b[1] - a[1]) <= kTolerance;
    // An edge must keep exactly one coordinate. From (0, 0) to (4, 0) only y is flat, which is
    // fine; (0, 0) to (4, 3) keeps neither and is slanted; two equal points keep both and form no
    // edge.
    if (flat_x == flat_y) return false;
  }
  const std::array<std::array<double, 2>, 4> corners = {{{out.min_corner[0], out.min_corner[1]},
                                                         {out.max_corner[0], out.min_corner[1]},
                                                         {out.max_corner[0], out.max_corner[1]},
                                                         {out.min_corner[0], out.max_corner[1]}}};
  // Edges along the axes are not enough. The loop (0, 0), (4, 0), (4, 3), (4, 0) passes the edge
  // test but runs back over itself; its box has the corner (0, 3), which no vertex matches, so it
  // is refused here.
  for (const auto& c : corners)
    if (std::ranges::none_of(p, [&](const auto& v) { return near(c, v); })) return false;
  return true;
}

// A sketch line that defines a slope: its element id, whether it runs along y, and its slope angle
// in radians.
struct Defining {
  std::int64_t curve = 0;
  bool along_y = false;
  double angle = 0;
};

// The four sketch lines, each one rectangle side, and which define slopes.
std::optional<std::vector<Defining>> sketch_sides(const ClassTable& classes,
                                                  const DecodedRecord& sketch,
                                                  const std::vector<std::array<double, 2>>& p,
                                                  FootprintRoof& out) {
  // The curves and their data are parallel lists. The map gives for a curve's element id the index
  // `k` into both, which is how an id, a line and its slope data are brought together.
  const auto curves = sketch.field_pointer_targets(0, "m_absorbedCurves");
  const auto data = sketch.field_pointer_targets(0, "m_absorbedCurvesData");
  const ArchiveValue* map_value = sketch.objects[0].object.field("m_curveObjIdxMap");
  const auto* map = map_value ? map_value->get_if<av::List>() : nullptr;
  if (curves.size() != 4 || data.size() != 4 || !map || map->items.size() != 4) return std::nullopt;
  std::array<bool, 4> used{};
  std::vector<Defining> defining;
  for (const ArchiveValue& item : map->items) {
    const auto* entry = item.get_if<av::Obj>();
    const auto curve = entry ? positive_field_element_id(*entry, "first") : std::nullopt;
    const ArchiveValue* second = entry ? entry->field("second") : nullptr;
    const auto* k = second ? second->get_if<av::Int>() : nullptr;
    // With four entries in both lists, 0 to 3 is the valid range of the index.
    if (!curve || !k || k->value < 0 || k->value > 3) return std::nullopt;
    const auto line = read_horizontal_line_segment(
        classes, sketch.objects[curves[static_cast<std::size_t>(k->value)]].object,
        out.plane_elevation);
    if (!line) return std::nullopt;
    const std::array<double, 2> start{(*line)[0], (*line)[1]}, end{(*line)[2], (*line)[3]};
    std::optional<std::size_t> side;
    for (std::size_t s = 0; s < 4 && !side; ++s) {
      const auto& a = p[s];
      const auto& b = p[(s + 1) % 4];
      // A sketch line may run against the direction of the loop, so both orders of its ends are
      // tried.
      if ((near(start, a) && near(end, b)) || (near(start, b) && near(end, a))) side = s;
    }
    // No side may be taken twice. As there are four lines and four sides, this also proves that
    // every side has its line.
    if (!side || used[*side]) return std::nullopt;
    used[*side] = true;
    const Object* user =
        single_target(sketch, data[static_cast<std::size_t>(k->value)], "m_oUserData");
    if (!user || !class_named(classes, user->tag, "ProfileRoofCurveData") ||
        number_of(user->field("m_offset")) != 0.0)
      return std::nullopt;
    const auto defines_curve = bool_field(*user, "m_definingCurve");
    const auto defines_height = bool_field(*user, "m_definesHeight");
    // The two flags must agree: a line either defines both curve and height or neither.
    if (!defines_curve || !defines_height || *defines_curve != *defines_height) return std::nullopt;
    if (*defines_curve) {
      const auto angle = number_of(user->field("m_angle"));
      if (number_of(user->field("m_overhang")) != 0.0 || !angle) return std::nullopt;
      // The ends of a line along y differ in y: (0, 0) to (0, 5) gives true, (0, 0) to (5, 0)
      // gives false.
      defining.push_back({*curve, std::fabs(start[1] - end[1]) > kTolerance, *angle});
    }
    // Sides are added in the order of the map, which need not be the order around the loop.
    out.sides.push_back({*curve, start, end});
  }
  return defining;
}

// Both limits are excluded: an angle of 0 has no slope and a right angle is vertical. NaN fails as
// well.
bool pitch_between(double angle) { return angle > 0 && angle < std::numbers::pi / 2; }

// Decides the form by the number of slope-defining lines: none, four for a hip, two for a gable.
// One or three are refused.
bool roof_form(const Object& root, const std::vector<Defining>& defining, FootprintRoof& out) {
  if (defining.empty()) {
    out.ridge = RoofRidge::None;
    return true;
  }
  if (defining.size() == 4) {
    const double a = defining[0].angle;
    if (!pitch_between(a)) return false;
    for (const Defining& d : defining)
      if (std::fabs(d.angle - a) > kTolerance) return false;
    out.hip = true;
    out.hip_pitch = a;
    return true;
  }
  // Each line took a different side of the rectangle, so two that run the same way are opposite
  // sides. Adjacent ones differ in `along_y` and are refused. The two angles must be exactly
  // equal, with no tolerance.
  if (defining.size() != 2 || defining[0].along_y != defining[1].along_y ||
      !pitch_between(defining[0].angle) || defining[0].angle != defining[1].angle)
    return false;
  const ArchiveValue* map = root.field("m_ridgelineTagToDefCurvesMap");
  const auto* entries = map ? map->get_if<av::List>() : nullptr;
  // A gable has a single ridge, so the map must hold one entry, with one generating curve on its
  // left and one on its right.
  if (!entries || entries->items.size() != 1) return false;
  const auto* entry = entries->items[0].get_if<av::Obj>();
  const ArchiveValue* second = entry ? entry->field("second") : nullptr;
  const auto* curves = second ? second->get_if<av::Obj>() : nullptr;
  if (!curves) return false;
  std::set<std::int64_t> generating;
  for (const std::string_view name : {"m_generatingCurvesL", "m_generatingCurvesR"}) {
    const ArchiveValue* v = curves->field(name);
    const auto* list = v ? v->get_if<av::List>() : nullptr;
    const auto id = list && list->items.size() == 1 ? element_id_of_value(list->items[0])
                                                    : std::optional<std::int64_t>();
    if (!id) return false;
    generating.insert(*id);
  }
  // Compared as sets, because which curve is left and which is right does not matter. The same
  // curve on both sides leaves one element and does not match two different ones.
  if (generating != std::set<std::int64_t>{defining[0].curve, defining[1].curve}) return false;
  // The ridge runs parallel to the two sides that define the slopes.
  out.ridge = defining[0].along_y ? RoofRidge::AlongY : RoofRidge::AlongX;
  out.gable_pitch = defining[0].angle;
  return true;
}

}  // namespace

// As a set this drops repeated ids, and the reader relies on that: a size below the expected total
// shows that two roles share one element.
std::set<std::int64_t> FootprintRoof::element_ids() const {
  std::set<std::int64_t> out{roof_id, sketch_id, sketch_plane_id};
  for (const FootprintRoofSide& s : sides) out.insert(s.curve_id);
  out.insert(dimension_ids.begin(), dimension_ids.end());
  return out;
}

RvtResult<FootprintRoof> read_footprint_roof(const RvtFile& file, std::int64_t roof_id) {
  // The gate comes first, so a project it refuses is turned down before any roof record is looked
  // up.
  if (auto gate = require_native_2023_project(file, kRoofTransferGate); !gate)
    return fail(gate.error());
  auto classes = class_table(file);
  if (!classes) return fail(classes.error());
  const ClassTable& table = **classes;
  const NativeRecordLookup lookup(file, table);
  auto roof = lookup.element(roof_id);
  if (!roof) return fail(roof.error());
  FootprintRoof out;
  out.roof_id = roof_id;
  const DecodedRecord& r = roof->record;
  // Read ahead of the checks on the roof because the sketch's record is needed for them, and a
  // roof without a sketch gets its own error.
  const auto sketch_id = positive_field_element_id(r.objects[0].object, "m_sketchId");
  if (!sketch_id) return fail(RvtError::malformed("roof has no native sketch"));
  out.sketch_id = *sketch_id;
  auto sketch = lookup.element(*sketch_id);
  if (!sketch) return fail(sketch.error());
  const DecodedRecord& s = sketch->record;

  // The order matters: `plain_sketch` sets the plane elevation that the loop and the sketch lines
  // are read against, and `sketch_sides` needs the vertices that `rectangle` has accepted.
  const auto loop = plain_roof(table, r, out);
  if (!loop || !plain_sketch(table, s, out)) return fail(unsupported());
  const auto vertices = read_closed_curve_loop(table, r, *loop, out.plane_elevation);
  if (!vertices || !rectangle(*vertices, out)) return fail(unsupported());
  const auto defining = sketch_sides(table, s, *vertices, out);
  if (!defining || !roof_form(r.objects[0].object, *defining, out)) return fail(unsupported());
  const ArchiveValue* dims = s.objects[0].object.field("m_dimIds");
  const auto* dim_list = dims ? dims->get_if<av::List>() : nullptr;
  if (!dim_list) return fail(unsupported());
  for (const ArchiveValue& item : dim_list->items) {
    const auto id = element_id_of_value(item);
    if (!id) return fail(unsupported());
    out.dimension_ids.insert(*id);
  }
  // The total is the roof, its sketch and the sketch plane (3), four curves and ten dimensions: 3
  // + 4 + 10 = 17. A smaller set means that an id occurs in two places, such as a dimension that
  // is also a curve.
  if (out.dimension_ids.size() != 10 || out.element_ids().size() != 17) return fail(unsupported());

  auto plane = lookup.element(out.sketch_plane_id);
  if (!plane) return fail(plane.error());
  const DecodedRecord& p = plane->record;
  const Object* plane_ref = single_target(p, 0, "m_oPlaneRef");
  // Closes the chain of references: the plane must name this sketch as its user and refer to the
  // same level as the roof. Otherwise the roof's level and the plane its outline lies on could be
  // two different things.
  if (!class_named(table, p.objects[0].object.tag, "SketchPlane") ||
      positive_field_element_id(p.objects[0].object, "m_userId") != out.sketch_id || !plane_ref ||
      !class_named(table, plane_ref->tag, "OnDatumPlaneRef") ||
      positive_field_element_id(*plane_ref, "m_datumPlaneId") != out.level_id)
    return fail(RvtError::malformed("roof sketch plane is not bound to its level"));
  auto type = lookup.element(out.roof_type_id);
  if (!type) return fail(type.error());
  auto level = lookup.element(out.level_id);
  if (!level) return fail(level.error());
  // The ids of type and level came from fields of the roof; here the records they lead to must
  // have the matching classes.
  if (!class_named(table, type->record.objects[0].object.tag, "RoofAttributes") ||
      !class_named(table, level->record.objects[0].object.tag, "Level"))
    return fail(RvtError::malformed("roof type or level has an unexpected class"));
  return out;
}

// Runs the full reader first, so a roof it refuses keeps that error; the message about a flat roof
// is left for one that was read but for which `flat()` is false.
RvtResult<FootprintRoof> read_flat_footprint_roof(const RvtFile& file, std::int64_t roof_id) {
  auto roof = read_footprint_roof(file, roof_id);
  if (!roof) return roof;
  if (!roof->flat())
    return fail(RvtError::malformed("unsupported flat rectangular footprint roof"));
  return roof;
}

}  // namespace quelmar
