/*
 * Filters the records of a batch by class tag and id, decodes those that remain and sorts them
 * into the collections the context refers to. Control runs from the batch visitor through the span
 * visitor to read_colour_fill_record, which checks the root object and then takes one branch by
 * tag. Results build up from batch to batch because the context holds references. The id filters
 * sit in the span visitor, so a caller that hands over a decoded record directly must have applied
 * them already.
 */
#include "quelmar/native_views/colour_fills.hpp"

namespace quelmar::native_sheet {

namespace {

// A missing field and a field of another type both read as false.
bool flag(const Object& object, std::string_view name) {
  const quelmar::ArchiveValue* value = object.field(name);
  const auto* b = value ? value->get_if<quelmar::av::Bool>() : nullptr;
  return b && b->value;
}

// An unset tag matches no record, so leaving it empty in the context switches that class off.
bool matches(const std::optional<std::uint16_t>& wanted, std::uint16_t tag) {
  return wanted && *wanted == tag;
}

// A pattern without grids drawn on drafting views: the solid fill.
bool is_solid_pattern(const DecodedRecord& record) {
  for (const std::uint64_t position : record.field_pointer_targets(0, "m_pFillPattern")) {
    const Object* pattern = object_at(record, position);
    if (!pattern) continue;
    const quelmar::ArchiveValue* grids = pattern->field("m_gridsArr");
    const auto* list = grids ? grids->get_if<quelmar::av::List>() : nullptr;
    const auto target = int_of(pattern->field("m_fpTarget"));
    // A missing grid list does not pass for an empty one: m_gridsArr must be a list of length 0,
    // and m_fpTarget must be present and 0.
    if (list && list->items.empty() && target && *target == 0) return true;
  }
  return false;
}

}  // namespace

std::optional<ColourFillScheme> read_colour_fill_scheme(const Object& root) {
  const auto category = field_element_id(root, "m_categoryId");
  if (!category) return std::nullopt;
  ColourFillScheme scheme;
  scheme.category_id = *category;
  scheme.by_range = flag(root, "m_bByRange");
  scheme.placeholder = flag(root, "m_isPlaceholder");
  scheme.hidden = flag(root, "m_bHidden");
  scheme.include_linked_files = flag(root, "m_bIncludeLinkedFiles");
  scheme.fill_pattern_id = field_element_id(root, "m_fillPatternId");
  scheme.param_id = field_element_id(root, "m_paramId");
  // An empty list gives 0 here, while a missing map leaves linked_values unset.
  if (const quelmar::ArchiveValue* map = root.field("m_linkSymbolToParamValuesMap"))
    if (const auto* list = map->get_if<quelmar::av::List>())
      scheme.linked_values = list->items.size();
  if (const quelmar::ArchiveValue* entries = root.field("m_colorFillArr"))
    if (const auto* list = entries->get_if<quelmar::av::List>()) scheme.entries = list->items;
  return scheme;
}

void visit_colour_fill_records(ColourFillContext& context, RunBytes batch) {
  visit_colour_fill_records(context, batch, batch_records(batch, context.id_width));
}

void visit_colour_fill_records(ColourFillContext& context, RunBytes batch,
                               std::span<const RecordSpan> records) {
  for (const RecordSpan& span : records) {
    const auto tag = span_class_tag(batch, span);
    if (!tag) continue;
    const std::int64_t id = span_id(span);
    const bool room = matches(context.room_tag, *tag);
    const bool legend = matches(context.legend_tag, *tag);
    const bool pattern = matches(context.fill_pattern_tag, *tag);
    // Schemes must also be among the wanted ids; rooms, legends and patterns need just a known
    // file id.
    const bool scheme = matches(context.scheme_tag, *tag) && context.schemes_wanted.contains(id);
    if (!room && !legend && !pattern && !scheme) continue;
    if (!context.file_ids.contains(id)) continue;
    read_colour_fill_record(context, id, *tag, decode_span(context.classes, batch, span));
  }
}

void read_colour_fill_record(ColourFillContext& context, std::int64_t id, std::uint16_t tag,
                             const DecodedRecord& record) {
  const bool room = matches(context.room_tag, tag);
  const bool legend = matches(context.legend_tag, tag);
  const bool scheme = matches(context.scheme_tag, tag);
  const Object* root = identified_root(record, id);
  // These tests come before the completeness test, so a broken record of a moribund room does not
  // flag the room data as incomplete.
  if (!root || !is_project_level(*root) || is_moribund(*root)) return;
  if (!record.complete()) {
    if (room) context.incomplete_rooms = true;
    return;
  }
  if (legend) {
    const auto category = field_element_id(*root, "m_idSchemeCategory");
    const auto view = field_element_id(*root, "m_ownerDBViewId");
    if (category && *category == kRoomsCategoryId && view && *view > 0)
      context.legends_by_view[*view].insert(id);
  } else if (room) {
    // A room id met again replaces the earlier reading.
    if (auto data = read_room_fill_data(record, *root))
      context.rooms.insert_or_assign(id, std::move(*data));
  } else if (scheme) {
    if (auto read = read_colour_fill_scheme(*root))
      context.schemes.insert_or_assign(id, std::move(*read));
  } else if (matches(context.fill_pattern_tag, tag) && is_solid_pattern(record)) {
    context.solid_patterns.insert(id);
  }
}

}  // namespace quelmar::native_sheet
