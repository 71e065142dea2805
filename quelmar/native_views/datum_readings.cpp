/*
 * Picks datum values out of decoded records without interpreting the geometry. Each reader starts
 * at the record's root or follows one of its pointers, then copies the wanted fields or list items
 * into a result of its own. The readers share no state and can be called in any order.
 */
#include "quelmar/native_views/datum_readings.hpp"

#include <string_view>

namespace quelmar::native_sheet {

namespace {

// DATUM_BUBBLE_END_1 and DATUM_BUBBLE_END_2.
constexpr std::int64_t kBubbleEnd1 = -1008002;
constexpr std::int64_t kBubbleEnd2 = -1008001;

// Copies in the order of the source's fields, not of the names; a name that is absent is passed
// over silently.
void copy_named(const Object& from, std::initializer_list<std::string_view> names,
                quelmar::FieldList& into) {
  for (const quelmar::ObjectField& field : from.fields)
    for (const std::string_view name : names)
      if (field.name_text() == name) into.push_back(field);
}

}  // namespace

std::optional<DatumGeometry> read_datum_geometry(const DecodedRecord& record,
                                                 const ClassTable& /*classes*/) {
  const Object* root = record.root();
  const Object* surface = single_pointed_object(record, 0, "m_pSurface");
  if (!root || !surface) return std::nullopt;
  DatumGeometry geometry;
  copy_named(*surface, {"m_origin", "m_horzDir", "m_vertDir"}, geometry.fields);
  copy_named(*root, {"m_labelLength", "m_Envelope", "m_corners"}, geometry.fields);
  return geometry;
}

DatumExtents read_datum_extents(const DecodedRecord& record, const ClassTable& /*classes*/) {
  DatumExtents out;
  const Object* root = record.root();
  const quelmar::ArchiveValue* extents = root ? root->field("m_idExtents") : nullptr;
  // A missing field or one that is not a list leaves the extents empty, so callers cannot tell it
  // from an empty list.
  if (const auto* list = extents ? extents->get_if<quelmar::av::List>() : nullptr)
    out.extents = list->items;
  return out;
}

std::optional<std::array<bool, 2>> read_level_bubbles(const DecodedRecord& record,
                                                      const ClassTable& /*classes*/) {
  const Object* set = single_pointed_object(record, 0, "m_pParamValueSetInt");
  const quelmar::ArchiveValue* params = set ? set->field("m_paramSet") : nullptr;
  const auto* list = params ? params->get_if<quelmar::av::List>() : nullptr;
  if (!list) return std::nullopt;
  // Optionals keep a missing parameter apart from one stored as 0.
  std::optional<bool> end1, end2;
  for (const quelmar::ArchiveValue& item : list->items) {
    const auto* entry = item.get_if<quelmar::av::Obj>();
    if (!entry) continue;
    const auto param = field_element_id(*entry, "m_paramId");
    const auto value = int_of(entry->field("m_value"));
    if (!param || !value) continue;
    // A value of 1 for -1008002 sets end1 to true, 0 sets it to false; a later entry for the same
    // parameter wins.
    if (*param == kBubbleEnd1) end1 = *value != 0;
    if (*param == kBubbleEnd2) end2 = *value != 0;
  }
  if (!end1 || !end2) return std::nullopt;
  return std::array<bool, 2>{*end1, *end2};
}

}  // namespace quelmar::native_sheet
