/*
 * Interprets decoded dimension records without changing them. `is_dimension_header` tells whether
 * a header belongs to a linear dimension, `read_grid_dimension_record` collects its ids, points
 * and line, and `read_supported_dimension_value` yields a value only when the dimension has the
 * one plain shape it accepts. A field that is missing, of another type or out of range leads to an
 * empty result or false, not to an error with a text. The small predicates accept a null pointer,
 * so a field lookup can be passed straight to them.
 */
#include "quelmar/native_dimensions/dimension_records.hpp"

#include <cmath>

#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {
namespace {

// A vector counts as unset when all three coordinates equal this number exactly; no tolerance is
// applied.
constexpr double kUnset = 1e30;

// A missing field, a value that is not a point and a NaN or infinite coordinate all give the same
// empty result.
std::optional<DimensionPoint> finite_point(const ArchiveValue* value) {
  if (value == nullptr) return std::nullopt;
  const auto xyz = value->xyz();
  if (!xyz || !std::isfinite((*xyz)[0]) || !std::isfinite((*xyz)[1]) || !std::isfinite((*xyz)[2]))
    return std::nullopt;
  return *xyz;
}

bool is_false(const Object& o, std::string_view name) { return bool_field(o, name) == false; }

bool is_int(const ArchiveValue* value, std::int64_t wanted) {
  const auto* i = value ? value->get_if<av::Int>() : nullptr;
  return i != nullptr && i->value == wanted;
}

// A stored null is not the same as an absent field: the absent one fails this test.
bool is_null(const ArchiveValue* value) { return value != nullptr && value->is<av::Null>(); }

// An absent id does not compare equal to -1, so a missing field fails too.
bool is_minus_one(const Object& o, std::string_view name) {
  return field_element_id(o, name) == -1;
}

const av::List* list_of(const ArchiveValue* value) {
  return value ? value->get_if<av::List>() : nullptr;
}

const Object* inline_object(const ArchiveValue* value) {
  return value ? value->get_if<av::Obj>() : nullptr;
}

bool class_is(const ClassTable& classes, const Object* object, std::string_view name) {
  return object != nullptr && object_class_is(classes, *object, name);
}

// Accepts a witness reference only when nothing adjusts it: no attached info, no constraint flags,
// every switch off and every offset or direction unset.
bool plain_witness_reference(const ArchiveValue& item) {
  const Object* ref = inline_object(&item);
  return ref != nullptr && is_null(ref->field("m_pWitnessRefInfoBase")) &&
         is_int(ref->field("m_constrFlags"), 0) &&
         all_fields_false(*ref, {"m_useDistToDimLn", "m_modified", "m_flipDirForAngle"}) &&
         all_fields_unset(*ref,
                          {"m_refToDimOffset", "m_refBendOffset", "m_refDir", "m_refBendDir"});
}

// Accepts only a target whose geometry reference points straight at an element, with no tags in
// between, no chained reference and no foreign element or view.
bool plain_witness_target(const ClassTable& classes, const Object* target) {
  if (target == nullptr) return false;
  const Object* geom = inline_object(target->field("m_geomRef"));
  if (geom == nullptr || !class_is(classes, target, "GeomSegInPlaneRef") ||
      !is_false(*target, "m_sideOfArc"))
    return false;
  const av::List* tags = list_of(geom->field("m_intermediateTags"));
  // The one field that may be absent; when present it must be -1.
  const ArchiveValue* member = geom->field("m_famMemberIdx");
  return tags != nullptr && tags->items.empty() && is_null(geom->field("m_oNextRef")) &&
         is_minus_one(*geom, "m_ownerDBViewId") && is_minus_one(*geom, "m_foreignElemIdRef") &&
         is_int(geom->field("m_geomTag"), 0) && is_int(geom->field("m_subTag"), -1) &&
         (member == nullptr || is_int(member, -1)) && is_int(geom->field("m_flags"), 0) &&
         is_false(*geom, "m_isLazyRef");
}

bool plain_segment_value(const ArchiveValue& item, bool first) {
  const Object* value = inline_object(&item);
  if (value == nullptr || !is_null(value->field("m_oTextFields")) ||
      !is_null(value->field("m_pDimSegValueBase")))
    return false;
  const auto number = number_of(value->field("m_value"));
  // The first value carries the number and any later one must be exactly -1: 12.5, -1 passes,
  // while 12.5, 3 does not.
  return first ? number.has_value() : number == -1.0;
}

}  // namespace

bool all_fields_false(const Object& object, std::initializer_list<std::string_view> names) {
  // An object without fields fails at once, even for an empty list of names.
  if (object.fields.empty()) return false;
  for (const std::string_view name : names)
    if (!is_false(object, name)) return false;
  return true;
}

bool all_fields_unset(const Object& object, std::initializer_list<std::string_view> names) {
  if (object.fields.empty()) return false;
  for (const std::string_view name : names) {
    const ArchiveValue* value = object.field(name);
    const auto xyz = value ? value->xyz() : std::nullopt;
    // One coordinate that differs is enough to make the vector count as set.
    if (!xyz || *xyz != DimensionPoint{kUnset, kUnset, kUnset}) return false;
  }
  return true;
}

// Each check is a condition the record must meet, and the first one missed gives none. The result
// is the segment's value and origin.
std::optional<SupportedDimensionValue> read_supported_dimension_value(const ClassTable& classes,
                                                                      const DecodedRecord& record) {
  const Object* root = record.root();
  if (root == nullptr) return std::nullopt;
  // Counts the objects the references point to; the inline items of the same field are counted
  // separately below, and both must be two.
  const auto witnesses = record.field_pointer_targets(0, "m_witnessRefs");
  if (witnesses.size() != 2) return std::nullopt;
  const auto state = record.field_pointer_targets(0, "m_pTypeState");
  if (state.size() != 1 ||
      !class_is(classes, object_at(record, state.front()), "ContinuousLinearDimState"))
    return std::nullopt;
  if (!all_fields_false(*root, {"m_locked", "m_moribund", "m_dummy", "m_dimLockedForLabeling",
                                "m_useEqualityFormula", "m_showLabelGP", "m_dontEditRefs"}))
    return std::nullopt;
  // Here -1 stands for no element, so a dimension tied to a sketch plane, a multi-reference
  // annotation, a pattern or a design option is turned down.
  for (const std::string_view name :
       {"m_dimSketchPlaneId", "m_multiReferenceAnnotationId", "m_patternId", "m_designOptionId"})
    if (!is_minus_one(*root, name)) return std::nullopt;
  const av::List* constraints = list_of(root->field("m_constrInfo"));
  // The constraint list must be there and be empty; a missing list is refused as well.
  if (constraints == nullptr || !constraints->items.empty() || !is_null(root->field("m_cellList")))
    return std::nullopt;
  const ArchiveValue* normal = root->field("m_planeNormal");
  const auto normal_xyz = normal ? normal->xyz() : std::nullopt;
  // The normal has to be exactly (0, 0, 1), so a dimension in any tilted or flipped plane is not
  // supported.
  if (!normal_xyz || *normal_xyz != DimensionPoint{0, 0, 1}) return std::nullopt;
  const av::List* refs = list_of(root->field("m_witnessRefs"));
  if (refs == nullptr || refs->items.size() != 2) return std::nullopt;
  for (const ArchiveValue& item : refs->items)
    if (!plain_witness_reference(item)) return std::nullopt;
  for (const std::uint64_t target : witnesses)
    if (!plain_witness_target(classes, object_at(record, target))) return std::nullopt;
  const av::List* segments = list_of(root->field("m_ArrSegInfo"));
  // One segment means one distance between two witnesses; a chain of dimensions has more and is
  // refused.
  if (segments == nullptr || segments->items.size() != 1) return std::nullopt;
  const Object* segment = inline_object(&segments->items.front());
  if (segment == nullptr || !is_null(segment->field("m_pDimSegInfoBase")) ||
      !is_null(segment->field("m_oOffset2")) || !is_int(segment->field("m_flags"), 0) ||
      !is_int(segment->field("m_leaderVisibility"), 0) || !is_minus_one(*segment, "m_paramId"))
    return std::nullopt;
  const ArchiveValue* offset = segment->field("m_offset");
  const auto offset_xy = offset ? offset->xy() : std::nullopt;
  // A text moved from its place has a nonzero offset and is refused.
  if (!offset_xy || (*offset_xy)[0] != 0 || (*offset_xy)[1] != 0) return std::nullopt;
  const av::List* values = list_of(segment->field("m_values"));
  if (values == nullptr || values->items.empty()) return std::nullopt;
  for (std::size_t i = 0; i < values->items.size(); ++i)
    if (!plain_segment_value(values->items[i], i == 0)) return std::nullopt;
  const auto origin = finite_point(segment->field("m_origin"));
  if (!origin) return std::nullopt;
  // No null check is needed: the loop above has shown that the first item is an inline object with
  // a number.
  const auto value = number_of(inline_object(&values->items.front())->field("m_value"));
  return SupportedDimensionValue{*value, *origin};
}

// Looser than `read_supported_dimension_value`: it takes two or more witnesses and does not look
// at locks, flags or segments. The id and owner view come from the caller and are stored as given.
std::optional<NativeDimensionRecord> read_grid_dimension_record(const ClassTable& classes,
                                                                const DecodedRecord& record,
                                                                std::int64_t id,
                                                                std::int64_t owner_view) {
  const Object* root = record.root();
  if (root == nullptr) return std::nullopt;
  const auto lines = record.field_pointer_targets(0, "m_pDimLine");
  const Object* line = lines.size() == 1 ? object_at(record, lines.front()) : nullptr;
  // `class_is` is false for null, so past this test `line` can be dereferenced.
  if (!class_is(classes, line, "GLine")) return std::nullopt;
  NativeDimensionRecord out;
  out.id = id;
  out.owner_view = owner_view;
  const av::List* points = list_of(root->field("m_refPnts"));
  if (points == nullptr) return std::nullopt;
  for (const ArchiveValue& item : points->items) {
    const auto point = finite_point(&item);
    // One bad point drops the whole record, since skipping it would shift the points against the
    // witnesses.
    if (!point) return std::nullopt;
    out.ref_points.push_back(*point);
  }
  // Ids are added in the order of the references, so `witness_ids[i]` goes with `ref_points[i]`;
  // the size comparison below guards that pairing.
  for (const std::uint64_t target : record.field_pointer_targets(0, "m_witnessRefs")) {
    const Object* object = object_at(record, target);
    const Object* geom = object ? inline_object(object->field("m_geomRef")) : nullptr;
    const auto element = geom ? field_element_id(*geom, "m_elemId") : std::nullopt;
    if (!element) return std::nullopt;
    out.witness_ids.push_back(*element);
  }
  const auto direction = finite_point(line->field("m_dirVec"));
  // The line must be horizontal and of unit length within 1e-8: (0.6, 0.8, 0) has length 1 and
  // passes, (1, 1, 0) has about 1.414 and does not.
  if (!direction || out.ref_points.size() < 2 || out.witness_ids.size() != out.ref_points.size() ||
      std::abs((*direction)[2]) > 1e-8 ||
      std::abs(std::hypot((*direction)[0], (*direction)[1]) - 1) > 1e-8)
    return std::nullopt;
  const auto style = field_element_id(*root, "m_styleSymbolId");
  const auto origin = finite_point(line->field("m_origin"));
  if (!style || !origin) return std::nullopt;
  out.style_id = *style;
  out.line_origin = *origin;
  out.line_direction = *direction;
  return out;
}

bool is_dimension_header(const ClassTable& classes, const DecodedRecord& record,
                         const Object& root) {
  if (!object_class_is(classes, root, "ElementHeader")) return false;
  if (record_category_id(record) != kDimensionCategory) return false;
  const auto dimension_tag = classes.tag_of("LinearDimString");
  const Object* class_def = inline_object(root.field("m_classDef"));
  const ArchiveValue* ref = class_def ? class_def->field("m_ref") : nullptr;
  // An integer class reference must equal the tag this table gives `LinearDimString`; if the table
  // has no such class, the header is rejected.
  if (const auto* tag = ref ? ref->get_if<av::Int>() : nullptr)
    return dimension_tag && tag->value == *dimension_tag;
  // Without an integer reference there is nothing to compare, and the header passes only when the
  // table lacks `LinearDimString` too.
  return !dimension_tag;
}

}  // namespace quelmar
