/*
 * Turns a floor's decoded record into loops of corner points, then cross-checks them against two
 * further records reached by id. The path in read_native_floor_profile is floor, then the sketch
 * named by the floor, then the sketch plane named by the sketch, with the later records required
 * to point back. The readers beneath it return nullopt or null at the first thing that does not
 * fit, and read_native_floor_profile turns that into an error naming the floor. No state is kept
 * between calls.
 */
#include "quelmar/native_floors/floor_profile.hpp"

#include <cmath>

#include "quelmar/access/record_accessors.hpp"
#include "quelmar/archive/field_values.hpp"

namespace quelmar {
namespace {

// Serves both for lengths and for the z part of direction vectors, so a vector tilted by this much
// still counts as level.
constexpr double kTolerance = 1e-6;
constexpr std::string_view kSketchMismatch = "floor sketch does not match its stored profile";

std::optional<double> number_field(const Object& object, std::string_view name) {
  return number_of(object.field(name));
}

// The result points into `record` and must not outlive it. The target is a position in
// `record.objects`, checked against its size before use.
const Object* single_target(const DecodedRecord& record, std::uint64_t position,
                            std::string_view name) {
  const auto target = record.single_field_pointer_target(position, name);
  if (!target || *target >= record.objects.size()) return nullptr;
  return &record.objects[*target].object;
}

std::optional<std::array<double, 3>> finite_point(const Object& object, std::string_view name) {
  const ArchiveValue* value = object.field(name);
  return value ? value->finite_xyz() : std::nullopt;
}

bool near(double a, double b) { return std::fabs(a - b) <= kTolerance; }

// Compares each axis on its own: points 1e-6 apart in both x and y still match, though they lie
// about 1.41e-6 apart.
bool same_point(double ax, double ay, double bx, double by) { return near(ax, bx) && near(ay, by); }

}  // namespace

// Loops close implicitly, the last corner joining the first, so corners and edges are equal in
// number: a rectangle with a triangular hole has 4 + 3 = 7.
std::size_t FloorProfile::edge_count() const {
  std::size_t n = 0;
  for (const auto& loop : loops) n += loop.size();
  return n;
}

// Null covers a missing set, a missing list and an unknown id alike. A value found belongs to
// `record`.
const ArchiveValue* parameter_value_in_set(const DecodedRecord& record, std::string_view set_field,
                                           std::int64_t parameter_id) {
  const Object* set = single_target(record, 0, set_field);
  if (!set) return nullptr;
  const ArchiveValue* entries = set->field("m_paramSet");
  const auto* list = entries ? entries->get_if<av::List>() : nullptr;
  if (!list) return nullptr;
  for (const ArchiveValue& item : list->items) {
    const auto* entry = item.get_if<av::Obj>();
    if (entry && field_element_id(*entry, "m_paramId") == parameter_id)
      return entry->field("m_value");
  }
  return nullptr;
}

// The end parameters are multiples of the direction vector counted from the origin: origin (2, 0),
// direction (1, 0) and parameters 0 and 10 give (2, 0, 12, 0).
std::optional<std::array<double, 4>> read_horizontal_line_segment(const ClassTable& classes,
                                                                  const Object& object, double z) {
  if (!class_named(classes, object.tag, "GLine")) return std::nullopt;
  const auto origin = finite_point(object, "m_origin");
  const auto dir = finite_point(object, "m_dirVec");
  const ArchiveValue* ends_value = object.field("m_endParams");
  const auto ends = ends_value ? ends_value->finite_xy() : std::nullopt;
  if (!origin || !dir || !ends) return std::nullopt;
  // Height is compared at the origin alone, which can stand for the ends only because the
  // direction is held level too.
  if (std::fabs((*dir)[2]) > kTolerance || std::fabs((*origin)[2] - z) > kTolerance)
    return std::nullopt;
  const std::array<double, 4> out{
      (*origin)[0] + (*ends)[0] * (*dir)[0], (*origin)[1] + (*ends)[0] * (*dir)[1],
      (*origin)[0] + (*ends)[1] * (*dir)[0], (*origin)[1] + (*ends)[1] * (*dir)[1]};
  // Finite inputs can still overflow in the products above, as 1e200 * 1e200 does.
  for (const double v : out)
    if (!std::isfinite(v)) return std::nullopt;
  // Equal end parameters or a zero direction shrink the line to a point, which is no edge.
  if (!(std::hypot(out[2] - out[0], out[3] - out[1]) > kTolerance)) return std::nullopt;
  return out;
}

std::optional<std::vector<std::array<double, 2>>> read_closed_curve_loop(
    const ClassTable& classes, const DecodedRecord& record, std::uint64_t position, double z) {
  if (position >= record.objects.size()) return std::nullopt;
  const Object& loop = record.objects[position].object;
  // Anything but a plain false in `m_open` refuses the loop.
  if (!class_named(classes, loop.tag, "CurveLoop") || bool_field(loop, "m_open") != false)
    return std::nullopt;
  std::vector<std::array<double, 4>> segments;
  // Stored order is taken as the walking order. One unsuitable curve refuses the whole loop, since
  // dropping it would change the outline.
  for (const std::uint64_t curve : record.field_pointer_targets(position, "m_curves")) {
    const auto segment = read_horizontal_line_segment(classes, record.objects[curve].object, z);
    if (!segment) return std::nullopt;
    segments.push_back(*segment);
  }
  // Two straight lines can only run out and back, so they enclose nothing.
  if (segments.size() < 3) return std::nullopt;
  std::vector<std::array<double, 2>> out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto& here = segments[i];
    const auto& next = segments[(i + 1) % segments.size()];
    // The modulo ties the last segment to the first: of four, segment 3 must end where segment 0
    // starts. A segment stored back to front is not turned round, so it refuses the loop.
    if (!(std::hypot(next[0] - here[2], next[1] - here[3]) <= kTolerance)) return std::nullopt;
    // The end point is left out because the next segment's start stands for it.
    out.push_back({here[0], here[1]});
  }
  return out;
}

std::optional<FloorProfile> read_floor_profile_fields(const ClassTable& classes,
                                                      const DecodedRecord& record,
                                                      std::int64_t floor_id) {
  const Object* root = record.root();
  if (!root || !class_named(classes, root->tag, "Floor")) return std::nullopt;
  FloorProfile out;
  out.floor_id = floor_id;
  const auto bottom = number_field(*root, "m_bottom");
  const auto top = number_field(*root, "m_top");
  const auto offset = number_of(
      parameter_value_in_set(record, "m_pParamValueSetDouble", kFloorHeightAboveLevelParam));
  // The strict comparison refuses a floor of zero thickness as well as an inverted one.
  if (!bottom || !top || !offset || !std::isfinite(*bottom) || !std::isfinite(*top) ||
      !std::isfinite(*offset) || !(*bottom < *top))
    return std::nullopt;
  out.bottom = *bottom;
  out.top = *top;
  out.height_offset = *offset;
  const auto cell_list = record.single_field_pointer_target(0, "m_cellList");
  if (!cell_list) return std::nullopt;
  // The first cell of the class is used and later ones are not looked at.
  std::optional<std::uint64_t> extrusion;
  for (const std::uint64_t cell : record.field_pointer_targets(*cell_list, "m_cells"))
    if (class_named(classes, record.objects[cell].object.tag, "FloorExtrusionHelper")) {
      extrusion = cell;
      break;
    }
  if (!extrusion) return std::nullopt;
  const Object& helper = record.objects[*extrusion].object;
  if (bool_field(helper, "m_complete") != true) return std::nullopt;
  for (const std::uint64_t loop : record.field_pointer_targets(*extrusion, "m_pCurveLoops")) {
    // The loops lie at the level's height, not at the floor's top: a top of 10.5 with an offset of
    // 0.5 puts them at z = 10.
    auto points = read_closed_curve_loop(classes, record, loop, out.top - out.height_offset);
    if (!points) return std::nullopt;
    out.loops.push_back(std::move(*points));
  }
  // Without this, a floor with no loops would match a sketch with no boundary lines.
  if (out.loops.empty()) return std::nullopt;
  const auto type = positive_field_element_id(*root, "m_floorAttributesId");
  const auto level = positive_field_element_id(*root, "m_assocLevelId");
  const auto sketch = positive_field_element_id(helper, "m_sketchId");
  if (!type || !level || !sketch) return std::nullopt;
  out.floor_type_id = *type;
  out.level_id = *level;
  out.sketch_id = *sketch;
  return out;
}

RvtResult<NativeFloorProfile> read_native_floor_profile(const NativeRecordLookup& lookup,
                                                        std::int64_t floor_id) {
  const ClassTable& classes = lookup.classes();
  const auto mismatch = [&] { return fail(element_error(floor_id, kSketchMismatch)); };
  auto floor = lookup.element(floor_id);
  if (!floor) return fail(floor.error());
  auto profile = read_floor_profile_fields(classes, floor->record, floor_id);
  if (!profile) return fail(element_error(floor_id, "unsupported native floor profile"));

  auto sketch = lookup.element(profile->sketch_id);
  if (!sketch) return fail(sketch.error());
  const DecodedRecord& s = sketch->record;
  const Object* sketch_root = s.root();
  // The link must hold both ways: a sketch that names another element as its user is refused even
  // though this floor points to it.
  if (!class_named(classes, sketch_root->tag, "VarSketch") ||
      positive_field_element_id(*sketch_root, "m_userId") != floor_id)
    return mismatch();
  const Object* plane = single_target(s, 0, "m_pPlane");
  if (!plane || !class_named(classes, plane->tag, "Plane")) return mismatch();
  const auto origin = finite_point(*plane, "m_origin");
  const auto x_vec = finite_point(*plane, "m_xVec");
  const auto y_vec = finite_point(*plane, "m_yVec");
  // Level axis vectors make the plane horizontal, and its height must be the one the loops were
  // read at.
  if (!origin || !x_vec || !y_vec || std::fabs((*x_vec)[2]) > kTolerance ||
      std::fabs((*y_vec)[2]) > kTolerance ||
      std::fabs(profile->height_offset + (*origin)[2] - profile->top) > kTolerance)
    return mismatch();

  // The sketch's boundary lines, less the span direction symbol, must be the
  // loops' edges one for one, either way round.
  const auto curves = s.field_pointer_targets(0, "m_absorbedCurves");
  const auto data = s.field_pointer_targets(0, "m_absorbedCurvesData");
  // The two lists are paired by index, `data[i]` telling what `curves[i]` is, so equal lengths are
  // needed before indexing.
  if (curves.size() != data.size()) return mismatch();
  std::vector<std::array<double, 4>> boundary;
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const Object* user = single_target(s, data[i], "m_oUserData");
    if (!user) return mismatch();
    // Skipped before its geometry is read, so such a curve need not be a level line.
    if (class_named(classes, user->tag, "JoistSystemDirSpanData")) continue;
    if (!class_named(classes, user->tag, "FloorCurveData")) return mismatch();
    const auto line =
        read_horizontal_line_segment(classes, s.objects[curves[i]].object, (*origin)[2]);
    if (!line) return mismatch();
    boundary.push_back(*line);
  }
  for (const auto& loop : profile->loops) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const auto& a = loop[i];
      const auto& b = loop[(i + 1) % loop.size()];
      bool matched = false;
      for (std::size_t k = 0; k < boundary.size() && !matched; ++k) {
        const auto& l = boundary[k];
        if ((same_point(l[0], l[1], a[0], a[1]) && same_point(l[2], l[3], b[0], b[1])) ||
            (same_point(l[0], l[1], b[0], b[1]) && same_point(l[2], l[3], a[0], a[1]))) {
          // A matched line is taken out so it cannot serve two edges. Overwriting it with the last
          // one disturbs the order, which is harmless as the search stops here.
          boundary[k] = boundary.back();
          boundary.pop_back();
          matched = true;
        }
      }
      if (!matched) return mismatch();
    }
  }
  // The loops above prove that each edge has a line; a leftover here is a line without an edge.
  if (!boundary.empty()) return mismatch();
  const auto plane_id = positive_field_element_id(*sketch_root, "m_sketchPlaneId");
  if (!plane_id) return mismatch();
  profile->sketch_plane_id = *plane_id;

  auto sketch_plane = lookup.element(*plane_id);
  if (!sketch_plane) return fail(sketch_plane.error());
  const DecodedRecord& p = sketch_plane->record;
  const Object* plane_ref = single_target(p, 0, "m_oPlaneRef");
  // `plane_ref` is tested for null before its tag and datum id are read, so the order of these
  // conditions matters.
  if (!class_named(classes, p.root()->tag, "SketchPlane") || !plane_ref ||
      !class_named(classes, plane_ref->tag, "OnDatumPlaneRef") ||
      positive_field_element_id(*p.root(), "m_userId") != profile->sketch_id ||
      positive_field_element_id(*plane_ref, "m_datumPlaneId") != profile->level_id)
    return fail(element_error(floor_id, "floor sketch plane is not bound to its host level"));
  // The moves come last because the checks above hold references and pointers into these records.
  return NativeFloorProfile{std::move(*profile), std::move(floor->record),
                            std::move(sketch->record), std::move(floor->partition)};
}

}  // namespace quelmar
