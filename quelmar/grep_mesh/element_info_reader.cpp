#include "quelmar/grep_mesh/element_info_reader.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"
#include "quelmar/grep_mesh/free_standing_record.hpp"
#include "quelmar/grep_mesh/geometry_fields.hpp"
#include "quelmar/grep_mesh/named_field_values.hpp"
#include "quelmar/grep_mesh/wall_edit_refusal.hpp"
#include "quelmar/grep_mesh/wall_object_classes.hpp"
#include "quelmar/grep_mesh/wall_record_readers.hpp"

namespace quelmar {

namespace {

// Fields that name the element's own id, owners and the links the info
// already carries elsewhere; every other id field is a reference.
constexpr std::string_view kNotReferences[] = {"m_id",
                                               "m_famId",
                                               "m_assocLevelId",
                                               "m_ownerDBViewId",
                                               "m_createdPhaseId",
                                               "m_designOptionId",
                                               "m_unplacedOwnerId",
                                               "m_demolishedPhaseId"};

// The names every record is asked, by number (named_field_lookup.hpp): the
// mark is looked for in each object of a record and the value sets below a
// root of hundreds of fields.
struct InfoFieldNames {
  std::array<FieldName, std::size(kValueSets)> value_sets;
  FieldName value_set_items = FieldName::of(kValueSetItemsField);
  FieldName mark = FieldName::of(kMarkField);
  FieldName instance_info = FieldName::of(kInstanceInfoField);
  FieldName shape_data = FieldName::of(kShapeDataField);
  std::array<FieldName, std::size(kNotReferences)> not_references;
  FieldName symbol_id = FieldName::of(kSymbolIdField);
  FieldName shape_category = FieldName::of(kShapeCategoryField);
};

const InfoFieldNames& info_field_names() {
  static const InfoFieldNames names = [] {
    InfoFieldNames out;
    for (std::size_t i = 0; i < std::size(kValueSets); ++i)
      out.value_sets[i] = FieldName::of(kValueSets[i]);
    for (std::size_t i = 0; i < std::size(kNotReferences); ++i)
      out.not_references[i] = FieldName::of(kNotReferences[i]);
    return out;
  }();
  return names;
}

std::optional<std::int64_t> positive_id(const Object& object, FieldName name) {
  return positive_field_element_id(object, name);
}

bool class_named(const ClassTable& table, std::uint16_t tag, std::string_view name) {
  const ClassDef* def = table.class_def(tag);
  return def && def->name == name;
}

bool has_param(const ElementInfo& info, std::int64_t id) {
  return std::ranges::any_of(info.params, [&](const auto& entry) { return entry.first == id; });
}

void add_param_once(ElementInfo& info, std::int64_t id, ParamValue value) {
  if (!has_param(info, id)) info.params.emplace_back(id, std::move(value));
}

std::optional<ParamValue> stored_param_value(const ArchiveValue& value) {
  if (const auto* i = value.get_if<av::Int>()) return ParamValue{ParamValue::Int{i->value}};
  if (const auto* f = value.get_if<av::F32>())
    return ParamValue{ParamValue::Double{static_cast<double>(f->value)}};
  if (const auto* d = value.get_if<av::F64>()) return ParamValue{ParamValue::Double{d->value}};
  if (const auto* s = value.get_if<av::Str>()) return ParamValue{ParamValue::Text{s->value}};
  if (value.is<av::Obj>())
    if (const auto id = element_id_of_value(value)) return ParamValue{ParamValue::Id{*id}};
  return std::nullopt;
}

// Only a straight, level wall line longer than 0.05 ft makes an axis; the
// direction is used as stored (it scales the end parameters).
std::optional<std::array<std::array<double, 3>, 2>> wall_axis(const DecodedRecord& record,
                                                              const ClassTable& table) {
  const Object& root = *record.root();
  if (!class_named(table, root.tag, "SWall") && !class_named(table, root.tag, "VWall"))
    return std::nullopt;
  const auto driver = single_pointer_target_named(record, 0, "m_pCurveDriver"_field);
  const auto curve =
      driver ? single_pointer_target_named(record, *driver, "m_pCrv"_field) : std::nullopt;
  if (!curve) return std::nullopt;
  const Object& line = record.objects[*curve].object;
  if (!class_named(table, line.tag, "GLine")) return std::nullopt;
  const auto origin = read_xyz_field(line, "m_origin"_field);
  const auto direction = read_xyz_field(line, "m_dirVec"_field);
  const ArchiveValue* ends = last_field_named(line, "m_endParams"_field);
  // An end that is no finite number leaves no finite axis either way.
  const auto params = ends ? ends->finite_xy() : std::nullopt;
  if (!origin || !direction || !params) return std::nullopt;
  std::array<std::array<double, 3>, 2> axis{};
  for (int i = 0; i < 3; ++i) {
    axis[0][i] = (*origin)[i] + (*params)[0] * (*direction)[i];
    axis[1][i] = (*origin)[i] + (*params)[1] * (*direction)[i];
  }
  for (const auto& p : axis)
    for (const double v : p)
      if (!std::isfinite(v)) return std::nullopt;
  if (!(std::fabs(axis[1][2] - axis[0][2]) < 1e-6)) return std::nullopt;
  if (!(std::hypot(axis[1][0] - axis[0][0], axis[1][1] - axis[0][1]) > 0.05)) return std::nullopt;
  return axis;
}

void read_references(const DecodedRecord& record, ElementInfo& info) {
  const Object& root = *record.root();
  const InfoFieldNames& names = info_field_names();
  std::vector<std::pair<std::string, std::int64_t>> refs;
  for (const ObjectField& field : root.fields) {
    // Most of a root's hundreds of fields hold no object: that is asked
    // before the name.
    const auto* object = field.value.get_if<av::Obj>();
    if (!object || object->fields.empty() || !field.name) continue;
    if (std::ranges::find(names.not_references, field.name) != names.not_references.end()) continue;
    const auto id = element_id_of_value(field.value);
    if (id && *id > 0) refs.emplace_back(*field.name, *id);
  }
  if (const auto instance = first_pointer_target_named(record, 0, names.instance_info))
    if (const auto symbol = positive_id(record.objects[*instance].object, names.symbol_id))
      refs.insert(refs.begin(), {"m_symbolId", *symbol});
  info.refs = std::move(refs);
}

void read_value_sets(const DecodedRecord& record, ElementInfo& info) {
  const InfoFieldNames& names = info_field_names();
  for (const FieldName set_field : names.value_sets) {
    const auto set = first_pointer_target_named(record, 0, set_field);
    if (!set) continue;
    const ArchiveValue* items_value =
        last_field_named(record.objects[*set].object, names.value_set_items);
    const auto* items = items_value ? items_value->get_if<av::List>() : nullptr;
    if (!items) continue;
    for (const ArchiveValue& item : items->items) {
      const auto* entry = item.get_if<av::Obj>();
      if (!entry || entry->fields.empty()) continue;
      const auto id = field_element_id(*entry, "m_paramId"_field);
      const ArchiveValue* stored = last_field_named(*entry, "m_value"_field);
      if (!id || !stored) continue;
      if (auto value = stored_param_value(*stored))
        info.params.emplace_back(*id, std::move(*value));
    }
  }
}

// The mark: the first `m_doorNumber` of the record, objects in record
// order, each object's fields from the last.
void read_mark(const DecodedRecord& record, ElementInfo& info) {
  const FieldName mark_field = info_field_names().mark;
  for (const ObjectEntry& entry : record.objects) {
    const ArchiveValue* mark = last_field_named(entry.object, mark_field);
    if (!mark) continue;
    if (const auto* text = mark->get_if<av::Str>())
      add_param_once(info, kAllModelMark, ParamValue{ParamValue::Text{text->value}});
    return;
  }
}

void read_room_bounding(const DecodedRecord& record, const ClassTable& table, ElementInfo& info) {
  const std::uint16_t tag = record.root()->tag;
  if (!class_named(table, tag, "Roof") && !class_named(table, tag, "ProfileRoof") &&
      !class_named(table, tag, "Floor"))
    return;
  erase_if(info.params, [](const auto& entry) { return entry.first == kWallAttrRoomBounding; });
  if (const auto bounding = derived_room_bounding(table, record))
    info.params.emplace_back(kWallAttrRoomBounding, ParamValue{ParamValue::Int{*bounding ? 1 : 0}});
}

void read_wall_fields(const Object& root, ElementInfo& info) {
  if (const auto key = int_of(last_field_named(root, "m_wallKeyRef"_field)))
    add_param_once(info, kWallKeyRefParam, ParamValue{ParamValue::Int{*key}});
  if (const auto section = int_of(last_field_named(root, "m_wallCrossSection"_field)))
    add_param_once(info, kWallCrossSection, ParamValue{ParamValue::Int{*section}});
  if (const auto significant = bool_field(root, "m_isStructuralSignificant"_field))
    add_param_once(info, kWallStructuralSignificant, ParamValue{ParamValue::Int{*significant}});
  if (const auto usage = int_of(last_field_named(root, "m_wallStructuralUsage"_field)))
    add_param_once(info, kWallStructuralUsageParam, ParamValue{ParamValue::Int{*usage}});
}

}  // namespace

namespace {

// The parameters, in the order the whole information lists them: the value
// sets, the mark, the derived room bounding, the wall fields, the phases.
void read_params(const DecodedRecord& record, const ClassTable& table, ElementInfo& info) {
  const Object& root = *record.root();
  info.created_phase = positive_id(root, "m_createdPhaseId"_field);
  info.demolished_phase = positive_id(root, "m_demolishedPhaseId"_field);
  read_value_sets(record, info);
  read_mark(record, info);
  read_room_bounding(record, table, info);
  read_wall_fields(root, info);
  if (info.created_phase)
    add_param_once(info, kPhaseCreated, ParamValue{ParamValue::Id{*info.created_phase}});
  if (info.demolished_phase)
    add_param_once(info, kPhaseDemolished, ParamValue{ParamValue::Id{*info.demolished_phase}});
  // The list grew by doubling and is kept for as long as the document is
  // open, once per element record: the room it grew into was a third of its
  // size again on a large project.
  info.params.shrink_to_fit();
}

// Everything but the parameters: none of it adds to or reads them.
void read_all_but_params(const DecodedRecord& record, const ClassTable& table,
                         const ElementInfoClasses& classes, ElementInfo& info) {
  const Object& root = *record.root();
  const std::optional<std::uint16_t> wall_tag = classes.wall;
  const bool wall =
      wall_tag && table.class_def(root.tag) && table.derives_from(root.tag, *wall_tag);
  info.level = positive_id(root, "m_assocLevelId"_field);
  info.pinned = bool_field(root, "m_locked"_field);
  // The shape's anchor and payload are read from its shape data: a record
  // without any (most) is not looked through for it twice more.
  if (const auto shape = first_pointer_target_named(record, 0, info_field_names().shape_data)) {
    info.direct_shape_category =
        field_element_id(record.objects[*shape].object, info_field_names().shape_category);
    info.direct_shape_anchor = direct_shape_anchor(record);
    info.direct_shape_app_data = verified_app_payload(record);
  }
  info.wall_axis = wall_axis(record, table);
  if (wall) {
    info.wall_flipped = bool_field(root, "m_isFlipped"_field);
    if (auto joins = wall_join_partners_by_end(record)) info.wall_end_neighbors = std::move(*joins);
    const WallObjectKinds kinds = wall_object_kinds(
        table, record, classes.wall_objects ? *classes.wall_objects : WallObjectClasses::of(table));
    info.native_wall_has_cutout = kinds.cutout;
    const auto tie = free_standing_failure(record, {.ignore_pin = true}, kinds.group_member);
    info.native_wall_isolated =
        free_standing_given(tie, root) && independent_straight_wall(table, record).has_value();
    info.native_wall_tied = native_wall_edit_refused(tie, kinds.curtain_grid);
  }
  info.design_option = positive_id(root, "m_designOptionId"_field);
  read_references(record, info);
}

}  // namespace

ElementInfo extract_element_info(const DecodedRecord& record, const ClassTable& table,
                                 const ElementInfoClasses& classes) {
  ElementInfo info;
  read_params(record, table, info);
  read_all_but_params(record, table, classes, info);
  return info;
}

ElementInfo extract_element_info(const DecodedRecord& record, const ClassTable& table,
                                 std::optional<std::uint16_t> wall_tag) {
  return extract_element_info(record, table, ElementInfoClasses{wall_tag, std::nullopt});
}

std::optional<ElementInfo> extract_element_info_with_params(const DecodedRecord& record,
                                                            const ClassTable& table,
                                                            const ElementInfoClasses& classes) {
  ElementInfo info;
  read_params(record, table, info);
  if (info.params.empty()) return std::nullopt;
  read_all_but_params(record, table, classes, info);
  return info;
}

std::optional<ElementInfo> extract_element_info_with_params(const DecodedRecord& record,
                                                            const ClassTable& table,
                                                            std::optional<std::uint16_t> wall_tag) {
  return extract_element_info_with_params(record, table,
                                          ElementInfoClasses{wall_tag, std::nullopt});
}

}  // namespace quelmar
