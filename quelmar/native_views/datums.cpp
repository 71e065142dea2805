/*
 * Picks the records of a batch by element id and class name, decodes them and stores what each
 * class yields in the maps that the context refers to. visit_datum_records chooses the records and
 * how deep to decode; read_datum_record looks the class up again, finds the root and hands it to
 * the reader for that class. A required field that is missing leaves the entry out without an
 * error. Entries go in with insert_or_assign, so the last record read for a key wins, across
 * batches too.
 */
#include "quelmar/native_views/datums.hpp"

#include <string_view>

#include "quelmar/native_views/fonts.hpp"

namespace quelmar::native_sheet {

namespace {

enum class DatumClass {
  Grid,
  Level,
  Font,
  Units,
  Extent,
  GStyle,
  FamilySymbol,
  GridAttributes,
  LevelAttributes,
  LinePattern,
  TagNoteAttributes,
};

// An exact, case-sensitive match against a fixed table. nullopt is the filter of both callers: a
// class without a row here is not decoded by the visitor, so a new class needs a row as well as a
// case in read_datum_record.
std::optional<DatumClass> datum_class(std::string_view name) {
  static constexpr std::pair<std::string_view, DatumClass> kClasses[] = {
      {"Grid", DatumClass::Grid},
      {"Level", DatumClass::Level},
      {"FontElem", DatumClass::Font},
      {"UnitsElem", DatumClass::Units},
      {"ExtentElem", DatumClass::Extent},
      {"GStyleElem", DatumClass::GStyle},
      {"FamilySymbol", DatumClass::FamilySymbol},
      {"GridAttributes", DatumClass::GridAttributes},
      {"LevelAttributes", DatumClass::LevelAttributes},
      {"LinePatternElem", DatumClass::LinePattern},
      {"TagNoteAttributes", DatumClass::TagNoteAttributes},
  };
  for (const auto& [class_name, kind] : kClasses)
    if (class_name == name) return kind;
  return std::nullopt;
}

// Null both for an absent field and for one that holds something other than an object. The result
// points into root and is valid only as long as root is.
const Object* embedded(const Object& root, std::string_view name) {
  const quelmar::ArchiveValue* value = root.field(name);
  return value ? value->get_if<quelmar::av::Obj>() : nullptr;
}

void read_symbol(DatumContext& context, std::int64_t id, const DecodedRecord& record,
                 const Object& root) {
  const auto positions = record.field_pointer_targets(0, "m_tagNoteData");
  SymbolTagNotes notes{collect_tag_notes(record, positions), read_symbol_outline(root)};
  // A symbol with neither notes nor an outline gets no entry, so an entry in the map always
  // carries at least one of them.
  if (notes.outline || !notes.notes.empty())
    context.symbol_tag_notes.insert_or_assign(id, std::move(notes));
}

void read_datum(DatumContext& context, std::int64_t id, const DecodedRecord& record,
                const Object& root, bool is_level) {
  // A positive owner id drops the datum. An absent field, 0 or -1 lets it through.
  const auto unplaced = field_element_id(root, "m_unplacedOwnerId");
  if (unplaced && *unplaced > 0) return;
  const quelmar::ArchiveValue* text = root.field("m_text");
  const auto* str = text ? text->get_if<quelmar::av::Str>() : nullptr;
  const auto attributes = field_element_id(root, "m_attrId");
  // Text and attributes id are both required, but an empty text still passes, since only the type
  // of the value is tested.
  if (!str || !attributes) return;
  auto geometry = read_datum_geometry(record, context.classes);
  if (!geometry) return;
  context.datums.insert_or_assign(
      id, DatumRecord{str->value, *attributes, std::move(*geometry), is_level, id});
}

// First link of a chain through the line tables: attributes id to category, category to line
// pattern id, pattern id to segments. For example attributes 2 give category -2000220, which a
// style maps to pattern 600.
void read_line_and_text_category(DatumContext& context, std::int64_t id, const Object& root) {
  const Object* attr = embedded(root, "m_lineAndTextAttr");
  if (!attr) return;
  if (const auto category = field_element_id(*attr, "m_categoryId"))
    context.line_tables.attr_category.insert_or_assign(id, *category);
}

void read_style_line_pattern(DatumContext& context, const DecodedRecord& record,
                             const Object& root) {
  const auto type = int_of(root.field("m_gstyleType"));
  // Styles of any other type are skipped. The table is keyed by category and not by style, so
  // without this test a style of another type could overwrite the pattern of the same category.
  if (!type || *type != 1) return;
  const auto category = field_element_id(root, "m_categoryId");
  // The pattern id sits in the object that m_pGStyle points to, while the category is read from
  // the root.
  const Object* style = single_pointed_object(record, 0, "m_pGStyle");
  if (!category || !style) return;
  if (const auto pattern = field_element_id(*style, "m_linePatternId"))
    context.line_tables.style_line_pattern.insert_or_assign(*category, *pattern);
}

void read_attributes(DatumContext& context, std::int64_t id, const DecodedRecord& record,
                     const Object& root, bool grid) {
  std::optional<std::array<bool, 2>> bubbles;
  if (grid) {
    const auto centre = int_of(root.field("m_centerSegmentStyle"));
    // A grid gives its category only when the centre style is present and 0; level attributes
    // below give theirs unconditionally.
    if (centre && *centre == 0) read_line_and_text_category(context, id, root);
    const auto location = int_of(root.field("m_bubbleLocInElev"));
    if (location) bubbles = grid_bubbles(*location);
  } else {
    read_line_and_text_category(context, id, root);
    bubbles = read_level_bubbles(record, context.classes);
  }
  // By now the category may already be stored. A grid with centre style 0 and location 4 therefore
  // adds a category but no bubble entry.
  if (!bubbles) return;
  context.datum_attributes.insert_or_assign(
      id, DatumAttributes{*bubbles, field_element_id(root, "m_familyTagId")});
}

}  // namespace

// Location 2 gives {false, true} and 3 the mirror image. A value outside 0 to 3 gives nullopt,
// which makes read_attributes store no entry, rather than one with both flags off.
std::optional<std::array<bool, 2>> grid_bubbles(std::int64_t location) {
  switch (location) {
    case 0: return std::array<bool, 2>{false, false};
    case 1: return std::array<bool, 2>{true, true};
    case 2: return std::array<bool, 2>{false, true};
    case 3: return std::array<bool, 2>{true, false};
    default: return std::nullopt;
  }
}

void visit_datum_records(DatumContext& context, RunBytes batch) {
  visit_datum_records(context, batch, batch_records(batch, context.id_width));
}

void visit_datum_records(DatumContext& context, RunBytes batch,
                         std::span<const RecordSpan> records) {
  for (const RecordSpan& span : records) {
    const std::int64_t id = span_id(span);
    // Ids that are not in the file's set are dropped before the class lookup and the decode.
    if (!context.file_ids.contains(id)) continue;
    const auto tag = span_class_tag(batch, span);
    const std::string* name = tag ? class_name_of(context.classes, *tag) : nullptr;
    const auto kind = name ? datum_class(*name) : std::nullopt;
    if (!kind) continue;

    if (*kind == DatumClass::FamilySymbol) {
      // Its tag notes hang directly off the root: the rest is not decoded.
      read_datum_record(context, id, *name, decode_span_root(context.classes, batch, span));
      continue;
    }
    read_datum_record(context, id, *name, decode_span(context.classes, batch, span));
  }
}

void read_datum_record(DatumContext& context, std::int64_t id, std::string_view class_name,
                       const DecodedRecord& record) {
  // Tested here again because this step can also be called directly with any class name, without
  // the visitor's filter.
  const auto kind = datum_class(class_name);
  if (!kind) return;
  const Object* root = identified_root(record, id);
  if (!root) return;
  if (*kind == DatumClass::FamilySymbol) {
    read_symbol(context, id, record, *root);
    return;
  }
  switch (*kind) {
    case DatumClass::Grid: read_datum(context, id, record, *root, false); break;
    case DatumClass::Level: read_datum(context, id, record, *root, true); break;
    case DatumClass::Font:
      if (const auto size = read_font_size(record)) context.font_size.insert_or_assign(id, *size);
      break;
    // The whole object is copied, so it outlives the record. There is one slot, and a later units
    // record replaces it.
    case DatumClass::Units: context.units = *root; break;
    case DatumClass::Extent: {
      const auto view = field_element_id(*root, "m_dbViewId");
      // Keyed by the view and not by the extent element. The extents are read only for a view the
      // caller asked for.
      if (view && context.extent_views.contains(*view))
        context.extents_by_view.insert_or_assign(*view,
                                                 read_datum_extents(record, context.classes));
      break;
    }
    case DatumClass::GStyle: read_style_line_pattern(context, record, *root); break;
    case DatumClass::GridAttributes: read_attributes(context, id, record, *root, true); break;
    case DatumClass::LevelAttributes: read_attributes(context, id, record, *root, false); break;
    case DatumClass::TagNoteAttributes: {
      const Object* attr = embedded(*root, "m_lineAndTextAttr");
      const auto font = attr ? field_element_id(*attr, "m_fontId") : std::nullopt;
      if (font) context.tag_note_font.insert_or_assign(id, *font);
      break;
    }
    case DatumClass::LinePattern: {
      // A pattern whose segments are refused gets no entry, so a lookup by its id finds nothing
      // instead of an empty pattern.
      const Object* pattern = single_pointed_object(record, 0, "m_pLinePattern");
      const auto segments = pattern ? read_line_segments(*pattern) : std::nullopt;
      if (segments) context.line_tables.line_patterns.insert_or_assign(id, *segments);
      break;
    }
    case DatumClass::FamilySymbol: break;  // read above
  }
}

}  // namespace quelmar::native_sheet
