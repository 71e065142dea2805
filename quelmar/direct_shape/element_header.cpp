/*
 * Builds the field values of three schema objects, turns them into objects by the class table and
 * encodes them as one archive. The input is the schema, the element id, the request's category and
 * level, and the two box corners. A failing step returns its error at once, and encoding comes
 * last, so a refusal yields no partial bytes. The header object refers to the other two through
 * unnumbered pointers, and the objects are listed in the order of those pointers.
 */
#include "quelmar/direct_shape/element_header.hpp"

namespace quelmar {
namespace {

ArchiveValue f64_triple(const std::array<double, 3>& p) {
  av::List list;
  for (const double c : p) list.items.emplace_back(av::F64{c});
  return list;
}

ArchiveValue empty_list() { return av::List{}; }

}  // namespace

RvtResult<std::vector<std::uint8_t>> encode_direct_shape_header(
    const DirectShapeSchema& schema, std::int64_t element_id, const DirectShapeRequest& request,
    const std::array<double, 3>& bbox_min, const std::array<double, 3>& bbox_max) {
  const ClassTable& table = schema.classes();
  // Wraps one value as the sole field of an object embedded in an "ElementHeader" field. The names
  // are kept as views, so callers pass literals.
  const auto embedded = [&](std::string_view field, std::string_view inner,
                            ArchiveValue value) -> RvtResult<ArchiveValue> {
    FieldValues values;
    values.emplace_back(inner, std::move(value));
    auto object = build_embedded_object(table, "ElementHeader", field, std::move(values));
    if (!object) return fail(object.error());
    return ArchiveValue(std::move(*object));
  };
  auto regen_history = embedded("m_regenHistory", "m_historyMap", empty_list());
  if (!regen_history) return fail(regen_history.error());
  auto category = element_id_value(schema, request.category);
  if (!category) return fail(category.error());
  auto view_rules =
      embedded("m_viewRules", "m_nVisibleViewFlags", av::Int{kNewElementVisibleViewFlags});
  if (!view_rules) return fail(view_rules.error());
  auto direct_shape = class_tag_in(table, "DirectShape");
  if (!direct_shape) return fail(direct_shape.error());
  auto class_def = embedded("m_classDef", "m_ref", av::Int{*direct_shape});
  if (!class_def) return fail(class_def.error());
  auto bbox_pointer = class_pointer(table, "Outline", kUnnumberedPointer);
  if (!bbox_pointer) return fail(bbox_pointer.error());
  auto parents_pointer = class_pointer(table, "ElementParents", kUnnumberedPointer);
  if (!parents_pointer) return fail(parents_pointer.error());

  FieldValues header;
  header.emplace_back("m_regenHistory", std::move(*regen_history));
  // Copied, not moved, because the same value goes into the deletion list below. Field names are
  // matched against the class, so the spelling must stay the one the class declares.
  header.emplace_back("m_categroryId", *category);
  header.emplace_back("m_viewRules", std::move(*view_rules));
  header.emplace_back(class_has_field(table, "ElementHeader", "m_abFlags4BytesOutline")
                          ? "m_abFlags4BytesOutline"
                          : "m_abFlags4Bytes",
                      av::Int{kNewDirectShapeHeaderFlags});
  header.emplace_back("m_classDef", std::move(*class_def));
  header.emplace_back("m_pBBox", std::move(*bbox_pointer));
  header.emplace_back("m_parents", std::move(*parents_pointer));
  // A new element has none of these relations; -1 stands for "no id", stored in the file's id
  // width.
  for (const std::string_view field :
       {"m_familyId", "m_ownerViewId", "m_designOptionId", "m_unplacedOwnerId", "m_miscId"}) {
    auto none = element_id_value(schema, -1);
    if (!none) return fail(none.error());
    header.emplace_back(field, std::move(*none));
  }

  av::List deletion;
  // Category -2000151, level 311 and element 4000 give [-2000151, 311, 4000]. Without a level the
  // list has two entries, not a -1 in the middle.
  deletion.items.push_back(std::move(*category));
  if (request.level) {
    auto level = element_id_value(schema, *request.level);
    if (!level) return fail(level.error());
    deletion.items.push_back(std::move(*level));
  }
  auto self = element_id_value(schema, element_id);
  if (!self) return fail(self.error());
  deletion.items.push_back(std::move(*self));
  FieldValues parents;
  parents.emplace_back("m_deletion", std::move(deletion));
  parents.emplace_back("m_hasNonDetermRegenChildren", av::Bool{false});
  for (const std::string_view field :
       {"m_regenOnly", "m_regenWildcards", "m_nonDetermRegenChildren", "m_dependencyParents",
        "m_appearanceParents", "m_deferredParents", "m_deferredPropagationParents"})
    parents.emplace_back(field, empty_list());
  // Added only where the class declares it, since the values given must match the class's fields.
  if (class_has_field(table, "ElementParents", "m_computedParametersParents"))
    parents.emplace_back("m_computedParametersParents", empty_list());

  FieldValues outline;
  av::List minmax;
  // The corners are stored as given; nothing here checks that the minimum lies below the maximum.
  minmax.items.push_back(f64_triple(bbox_min));
  minmax.items.push_back(f64_triple(bbox_max));
  outline.emplace_back("m_minmax", std::move(minmax));

  std::vector<Object> objects;
  // The elements of a braced list are const, so the pairs carry pointers through which the field
  // values can still be moved out. The order here is the object order of the archive, with
  // "ElementHeader" first.
  for (auto& [name, values] : {std::pair<std::string_view, FieldValues*>{"ElementHeader", &header},
                               {"Outline", &outline},
                               {"ElementParents", &parents}}) {
    auto tag = class_tag_in(table, name);
    if (!tag) return fail(tag.error());
    auto object = build_schema_object(table, *tag, std::move(*values));
    if (!object) return fail(object.error());
    objects.push_back(std::move(*object));
  }
  return encode_verified_archive(table, objects);
}

}  // namespace quelmar
