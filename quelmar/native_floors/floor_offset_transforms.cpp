/*
 * Moves one decoded floor by d in three separate passes over its header, element and graphics
 * records, each editing its record in place and returning the positions of the objects it touched,
 * or a refusal text. The header and graphics passes compare their stored boxes with the bottom and
 * top they are given, while the element pass reads both from its own record. No state is kept
 * between calls, so the caller has to hand the passes matching values. Checks and edits are
 * interleaved, so a refusal can leave a record partly shifted, and such a record must be dropped,
 * not written.
 */
#include "quelmar/native_floors/floor_offset_transforms.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "quelmar/access/record_accessors.hpp"
#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/native_floors/floor_profile.hpp"
#include "quelmar/writeback/instance_record_values.hpp"

namespace quelmar {
namespace {

// Slack for comparing a stored z with the profile's z. A box top that is 0.001 off its profile is
// already far outside it and is refused.
constexpr double kTolerance = 1e-6;
constexpr std::int64_t kFloorIsStructuralParam = -1001954;  // FLOOR_PARAM_IS_STRUCTURAL

// Returning the bare std::unexpected lets one helper serve functions whose success types differ:
// void, double and the list of positions.
std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(text));
}

// The view borrows the name held by the class definition, so it must not outlive the table. A tag
// below the first class tag, or one the table does not know, gives an empty view, which equals no
// class name compared here.
std::string_view class_name(const ClassTable& classes, std::uint16_t tag) {
  const ClassDef* def = tag < kFirstClassTag ? nullptr : classes.class_def(tag);
  return def ? std::string_view(def->name) : std::string_view();
}

// A box field shifted by d in z, its stored z-range first checked.
std::expected<void, std::string> shift_box(Object& object, std::string_view field, double zmin,
                                           double zmax, double d) {
  // A missing field becomes an empty vector, so it meets the same refusal as a box without exactly
  // six numbers.
  ArchiveValue* value = object.field(field);
  const std::vector<double> n = value ? value->collect_numbers() : std::vector<double>{};
  if (n.size() != 6) return refuse("missing floor bounds");
  // The numbers run min x, y, z, then max x, y, z, so indexes 2 and 5 are the z-range. Both ends
  // must match before anything is written.
  if (std::fabs(n[2] - zmin) > kTolerance || std::fabs(n[5] - zmax) > kTolerance)
    return refuse("floor bounds disagree with its driving profile");
  // Only z moves, x and y go back as read. With d = -0.25 a box from -1 to 0 becomes -1.25 to
  // -0.25.
  return write_box_value(value, Box3{{n[0], n[1], n[2] + d}, {n[3], n[4], n[5] + d}});
}

// Reads without changing, so that the element pass can test a plane's stored elevation before
// shifting it.
std::expected<double, std::string> plane_origin_z(const Object& plane) {
  const ArchiveValue* origin = plane.field("m_origin");
  if (!origin) return refuse("missing floor plane origin");
  const auto p = origin->finite_xyz();
  if (!p) return refuse("invalid floor plane origin");
  return (*p)[2];
}

// x and y of the origin are written back as read. The plane's axes are left alone, because a
// vertical move does not turn the plane.
std::expected<void, std::string> shift_plane_origin_z(Object& plane, double d) {
  ArchiveValue* origin = plane.field("m_origin");
  if (!origin) return refuse("missing floor plane origin");
  const auto p = origin->finite_xyz();
  if (!p) return refuse("invalid floor plane origin");
  return write_xyz_value(origin, {(*p)[0], (*p)[1], (*p)[2] + d});
}

// A missing field, or one that is not a list, gives false. Callers therefore treat an unexpected
// layout as a floor that is not plain, not as an empty list.
bool empty_list(const Object& object, std::string_view name) {
  const ArchiveValue* v = object.field(name);
  const auto* list = v ? v->get_if<av::List>() : nullptr;
  return list && list->items.empty();
}

// A missing field also counts as not positive. Callers that need to tell the two apart look the
// field up first.
bool not_positive_id(const Object& object, std::string_view name) {
  const ArchiveValue* v = object.field(name);
  return !v || !positive_field_element_id(object, name);
}

// Allow-list for the element record: an object of another class refuses the whole floor, since it
// might hold an elevation this pass would leave behind. Of the classes listed, Plane is the one
// shifted in the object loop, so a class added here must hold no elevation, or the loop must learn
// to move it.
constexpr std::array<std::string_view, 22> kPlainFloorClasses = {"Face",
                                                                 "Edge",
                                                                 "Floor",
                                                                 "GLine",
                                                                 "Plane",
                                                                 "CellList",
                                                                 "Geometry",
                                                                 "EdgeLoop",
                                                                 "GeomTable",
                                                                 "CurveLoop",
                                                                 "GeomStepList",
                                                                 "ExtrusionGStep",
                                                                 "LineSystemCell",
                                                                 "ParamValueSetInt",
                                                                 "SlabShapeEditGStep",
                                                                 "ParamValueSetDouble",
                                                                 "FloorRefPlanesGStep",
                                                                 "ParamValueSetAString",
                                                                 "FloorExtrusionHelper",
                                                                 "AnalyticalSpaceBoundingCell",
                                                                 "CeilingAndFloorPatternHelper",
                                                                 "AnalyticalElementParametersCell"};

// A floor on which nothing but its own sketch decides its shape.
bool plain_history(const ClassTable& classes, const DecodedRecord& record) {
  // The step list is reached through the root object's pointer, so a record without a single
  // target for it has no plain history.
  const auto steps = record.single_field_pointer_target(0, "m_geomSteps");
  if (!steps) return false;
  const Object& list = record.objects[*steps].object;
  // All four lists must exist and be empty, as one entry in any of them means something besides
  // the sketch shapes the floor.
  for (const std::string_view name :
       {"m_bRepAdjustGList", "m_bRepCutOutGList", "m_bRepPostCutOutGList", "m_bRepTweakGList"})
    if (!empty_list(list, name)) return false;
  // Both objects must be found, not merely be harmless when present: a record holding neither is
  // refused too. The scan covers the whole record, not just what hangs below the step list.
  bool dormant_shape_edit = false, plain_pattern = false;
  for (const ObjectEntry& entry : record.objects) {
    const std::string_view name = class_name(classes, entry.object.tag);
    if (name == "SlabShapeEditGStep" && bool_field(entry.object, "m_dormant") == true)
      dormant_shape_edit = true;
    if (name == "CeilingAndFloorPatternHelper" &&
        empty_list(entry.object, "m_PatternPositionMap") &&
        empty_list(entry.object, "m_substituteFaceMap"))
      plain_pattern = true;
  }
  return dormant_shape_edit && plain_pattern;
}

}  // namespace

// The category is tested first, so the header of another kind of element is refused before its box
// is looked at. The result names the box object and not the root, because the root itself stays
// unchanged.
NumbersOrRefusal shift_floor_header(DecodedRecord& record, double bottom, double top, double d) {
  if (record_category_id(record) != kFloorsCategory)
    return refuse("floor header category does not match");
  const auto box = record.single_field_pointer_target(0, "m_pBBox");
  if (!box) return refuse("floor header is missing its outline");
  if (auto shifted = shift_box(record.objects[*box].object, "m_minmax", bottom, top, d); !shifted)
    return std::unexpected(std::move(shifted.error()));
  return std::vector<std::uint64_t>{*box};
}

// new_offset is stored as given and is not derived from d, so the caller must keep the two
// consistent. For a floor with top 0, bottom -1 and offset 0, passing 0.5 for both gives top 0.5,
// bottom -0.5 and offset 0.5.
NumbersOrRefusal shift_floor_element(const ClassTable& classes, DecodedRecord& record,
                                     std::int64_t floor_id, double new_offset, double d) {
  // Read before the first edit: the plane checks further down need the stored top and bottom after
  // the root's own fields have been overwritten.
  const auto profile = read_floor_profile_fields(classes, record, floor_id);
  if (!profile) return refuse("floor profile is incompatible");
  Object& root = record.objects[0].object;
  const ArchiveValue* structural =
      parameter_value_in_set(record, "m_pParamValueSetInt", kFloorIsStructuralParam);
  const auto* structural_flag = structural ? structural->get_if<av::Int>() : nullptr;
  const ArchiveValue* constraints = root.field("m_constrInfo");
  const auto* constraint_list = constraints ? constraints->get_if<av::List>() : nullptr;
  // The design option and demolished phase fields may be absent, but if present must not hold a
  // positive id. The constraint list and the structural flag are stricter: they must be there, the
  // list empty and the flag an integer 0.
  if (bool_field(root, "m_locked") != false || field_element_id(root, "m_famId") != -1 ||
      (root.field("m_designOptionId") && !not_positive_id(root, "m_designOptionId")) ||
      (root.field("m_demolishedPhaseId") && !not_positive_id(root, "m_demolishedPhaseId")) ||
      !constraint_list || !constraint_list->items.empty() || !structural_flag ||
      structural_flag->value != 0)
    return refuse("floor is constrained, structural or belongs to a separate design context");
  // plain_history would also fail without this pointer, but testing it first gives the missing
  // history its own text.
  if (!record.single_field_pointer_target(0, "m_geomSteps"))
    return refuse("floor has no geometry history");
  if (!plain_history(classes, record))
    return refuse("floor has resolved cutouts, shape editing, or a customized material pattern");

  std::vector<std::uint64_t> changed{0};
  // Edits start here. A refusal from this point on can leave the record half moved.
  ArchiveValue* top = root.field("m_top");
  if (!top) return refuse("no native floor top");
  *top = av::F64{profile->top + d};
  ArchiveValue* bottom = root.field("m_bottom");
  if (!bottom) return refuse("no native floor bottom");
  *bottom = av::F64{profile->bottom + d};

  const auto set = record.single_field_pointer_target(0, "m_pParamValueSetDouble");
  if (!set) return refuse("floor offset parameter set is missing");
  ArchiveValue* entries = record.objects[*set].object.field("m_paramSet");
  auto* list = entries ? entries->get_if<av::List>() : nullptr;
  if (!list) return refuse("floor offset parameter list is missing");
  ArchiveValue* offset = nullptr;
  // The loop runs on after a match, so that a second entry with the same parameter id is noticed
  // and refused instead of the first one silently winning. An entry without a value is skipped and
  // does not count as a match.
  for (ArchiveValue& item : list->items) {
    auto* entry = item.get_if<av::Obj>();
    if (!entry || field_element_id(*entry, "m_paramId") != kFloorHeightAboveLevelParam) continue;
    ArchiveValue* value = entry->field("m_value");
    if (!value) continue;
    if (offset || !value->is<av::F64>()) return refuse("ambiguous native floor offset layout");
    offset = value;
  }
  if (!offset) return refuse("missing native floor offset");
  *offset = av::F64{new_offset};
  // The parameter set is an object of its own, so its position is reported next to the root's.
  changed.push_back(*set);

  std::size_t planes = 0;
  bool top_plane = false, bottom_plane = false;
  for (std::size_t p = 0; p < record.objects.size(); ++p) {
    Object& object = record.objects[p].object;
    const std::string_view name = class_name(classes, object.tag);
    // The empty name is tested apart from the list, so a tag that resolves to no class is refused
    // whatever the list holds.
    if (name.empty() || std::ranges::find(kPlainFloorClasses, name) == kPlainFloorClasses.end())
      return refuse("unsupported native floor element contents");
    if (name != "Plane") continue;
    auto z = plane_origin_z(object);
    if (!z) return std::unexpected(std::move(z.error()));
    // The top and bottom faces' planes, and one per boundary between the
    // layers of a compound floor: all within the slab.
    if (*z > profile->top + kTolerance || *z < profile->bottom - kTolerance)
      return refuse("unexpected embedded floor reference elevation");
    // Each flag stays set once a plane has matched. With a slab from -1 to 0, a plane at -0.5
    // passes the range check but sets neither flag.
    top_plane = top_plane || std::fabs(*z - profile->top) <= kTolerance;
    bottom_plane = bottom_plane || std::fabs(*z - profile->bottom) <= kTolerance;
    if (auto shifted = shift_plane_origin_z(object, d); !shifted)
      return std::unexpected(std::move(shifted.error()));
    changed.push_back(p);
    ++planes;
  }
  // Three planes is the minimum, one of them at the top and one at the bottom. The third may
  // repeat an elevation, and layer boundaries may add more.
  if (planes < 3 || !top_plane || !bottom_plane)
    return refuse("unexpected native floor reference surface count");
  return changed;
}

// edge_count is the number of boundary edges. It is compared only after the loop, when the boxes,
// planes and fills have already been moved.
NumbersOrRefusal shift_floor_graphics(const ClassTable& classes, DecodedRecord& record,
                                      double bottom, double top, std::size_t edge_count, double d) {
  if (record.objects.empty()) return refuse("floor has no graphics");
  Object& root = record.objects[0].object;
  if (class_name(classes, root.tag) != "GElement") return refuse("unsupported floor graphics root");
  for (const std::string_view box : {"m_bBox", "m_tightbBox"})
    if (auto shifted = shift_box(root, box, bottom, top, d); !shifted)
      return std::unexpected(std::move(shifted.error()));
  std::vector<std::uint64_t> changed{0};
  std::size_t planes = 0;
  // Starts at 1 because the root's boxes are done and position 0 is already in the list.
  for (std::size_t p = 1; p < record.objects.size(); ++p) {
    Object& object = record.objects[p].object;
    const std::string_view name = class_name(classes, object.tag);
    // These objects are accepted as they are and not reported as changed.
    if (name == "Face" || name == "Edge" || name == "Geometry" || name == "EdgeLoop") continue;
    if (name == "Plane") {
      if (auto shifted = shift_plane_origin_z(object, d); !shifted)
        return std::unexpected(std::move(shifted.error()));
      changed.push_back(p);
      ++planes;
      continue;
    }
    if (name != "GFilling") return refuse("unexpected geometry in floor graphics representation");
    // A surface fill's pattern origin lies in its face's plane: it follows
    // the face by the plane axes' z share of the move.
    const auto unsupported = [] {
      return refuse("floor graphics has an unsupported surface fill");
    };
    const ArchiveValue* data = object.field("m_data");
    const ArchiveValue* face = object.field("m_pGFace");
    const auto* face_ref = face ? face->get_if<av::Ref>() : nullptr;
    if (field_element_id(object, "m_patternId") != -1 || !data || !data->is<av::Null>() ||
        !face_ref)
      return unsupported();
    // The reference holds an archive index, not a position in record.objects, so it has to go
    // through object_at.
    const Object* face_object = record.object_at(face_ref->index);
    if (!face_object) return unsupported();
    const ArchiveValue* surf = face_object->field("m_pSurf");
    const auto* surf_ptr = surf ? surf->get_if<av::Ptr>() : nullptr;
    const Object* surface = surf_ptr ? record.object_at(surf_ptr->index) : nullptr;
    // The path runs from fill to face to surface to axes, and a gap anywhere on it ends as an
    // empty axis and one refusal. The axes do not change in this pass, so it makes no difference
    // whether the fill comes before or after its plane.
    const ArchiveValue* x_value = surface ? surface->field("m_xVec") : nullptr;
    const ArchiveValue* y_value = surface ? surface->field("m_yVec") : nullptr;
    const auto x_vec = x_value ? x_value->finite_xyz() : std::nullopt;
    const auto y_vec = y_value ? y_value->finite_xyz() : std::nullopt;
    if (!x_vec || !y_vec) return unsupported();
    ArchiveValue* placer = object.field("m_placer");
    auto* placement = placer ? placer->get_if<av::Obj>() : nullptr;
    if (!placement) return refuse("floor surface fill is missing its placement");
    ArchiveValue* origin = placement->field("m_origin");
    auto* uv = origin ? origin->get_if<av::List>() : nullptr;
    if (!uv) return refuse("floor surface fill is missing its origin");
    if (uv->items.size() != 2 || !uv->items[0].is<av::F64>() || !uv->items[1].is<av::F64>())
      return refuse("unexpected floor surface fill origin");
    const double u = uv->items[0].get_if<av::F64>()->value;
    const double v = uv->items[1].get_if<av::F64>()->value;
    // With u = 1, an x axis whose z is 0.6 and d = 2, u becomes 1 - 1.2 = -0.2. On a horizontal
    // face both axes have z = 0 and the origin keeps its values, yet the fill is still listed as
    // changed.
    uv->items[0] = av::F64{u - (*x_vec)[2] * d};
    uv->items[1] = av::F64{v - (*y_vec)[2] * d};
    changed.push_back(p);
  }
  // One plane per edge plus top and bottom: a square floor with 4 edges needs exactly 6, and a
  // seventh is refused.
  if (planes != edge_count + 2) return refuse("floor graphics does not match its plain extrusion");
  return changed;
}

// Goes through the record in stored order. A cell without a positive id is passed over and the
// search continues, so nullopt means that no cell has one.
std::optional<std::int64_t> span_direction_element_id(const ClassTable& classes,
                                                      const DecodedRecord& record) {
  for (const ObjectEntry& entry : record.objects)
    if (class_name(classes, entry.object.tag) == "LineSystemCell")
      if (const auto id = positive_field_element_id(entry.object, "m_directionId")) return id;
  return std::nullopt;
}

}  // namespace quelmar
