/*
 * Joins datum types to the heads of the symbols they name, in three steps. The types' records,
 * already decoded, give each type's symbol id; one scan of the file's partitions then fills the
 * maps behind a shared context with those symbols, the note types and the fonts; last, each type's
 * head is put together from the maps. The last step needs the whole scan done, since a label leads
 * to its font size through two of those maps.
 */
#include "src/export/sheet_publish/datum_type_heads.hpp"

#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/native_views/datums.hpp"
#include "quelmar/native_views/sheet_scan.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace dorvek::native_sheet {

// An empty map and nullopt differ: empty means that no type led to a head that reads, nullopt that
// the scan could not be prepared or dropped something.
std::optional<std::map<std::int64_t, DatumHead>> read_datum_type_heads(
    const quelmar::RvtFile& file, const std::set<std::int64_t>& types,
    const std::map<std::int64_t, quelmar::DecodedRecord>& records) {
  std::map<std::int64_t, DatumHead> out;
  // The symbols the types name: none, no walk.
  std::map<std::int64_t, std::int64_t> symbol_of;
  for (const std::int64_t type : types)
    if (const auto found = records.find(type); found != records.end() && found->second.root())
      if (const auto symbol = datum_head_symbol_id(found->second)) symbol_of.emplace(type, *symbol);
  if (symbol_of.empty()) return out;
  const auto scan = quelmar::native_sheet::prepare_sheet_scan(file);
  const auto ids = quelmar::element_id_set(file);
  if (!scan || !ids) return std::nullopt;
  std::map<std::int64_t, quelmar::native_sheet::SymbolTagNotes> symbols;
  quelmar::native_sheet::LineTables line_tables;
  std::optional<quelmar::Object> units;
  std::map<std::int64_t, std::int64_t> label_fonts;
  std::map<std::int64_t, double> font_sizes;
  std::map<std::int64_t, quelmar::native_sheet::DatumRecord> datums;
  std::map<std::int64_t, quelmar::native_sheet::DatumAttributes> attributes;
  const quelmar::native_sheet::IdSet no_views;
  std::map<std::int64_t, quelmar::native_sheet::DatumExtents> extents;
  // Of what the context is given, only symbols, label_fonts and font_sizes are looked at again
  // after the scan.
  quelmar::native_sheet::DatumContext context{
      scan->id_width, (*ids)->members, *scan->classes, symbols,    line_tables, units,
      label_fonts,    font_sizes,      datums,         attributes, no_views,    extents};
  // Of the pass's classes only the symbols wanted, and every note type and
  // font (which of them the symbols' labels name is known only once the
  // symbols are read), go through its reader.
  std::set<std::int64_t> wanted_symbols;
  // Types may share a symbol: if types 11 and 12 both name symbol 7, it is wanted once here, and
  // the last loop still gives each type its own head.
  for (const auto& [type, symbol] : symbol_of) wanted_symbols.insert(symbol);
  const auto dropped =
      quelmar::native_sheet::scan_sheet_partitions(file, *scan, [&](quelmar::RunBytes batch) {
        for (const quelmar::RecordSpan& span : quelmar::batch_records(batch, scan->id_width)) {
          const std::int64_t id = quelmar::span_id(span);
          if (!(*ids)->members.contains(id)) continue;
          const auto tag = quelmar::span_class_tag(batch, span);
          const std::string* name = tag ? quelmar::class_name_of(*scan->classes, *tag) : nullptr;
          if (!name) continue;
          // The id is tested before decoding, so a symbol that no type names costs no decode.
          if (*name == "FamilySymbol" && wanted_symbols.contains(id))
            quelmar::native_sheet::read_datum_record(
                context, id, *name, quelmar::decode_span_root(*scan->classes, batch, span));
          else if (*name == "TagNoteAttributes" || *name == "FontElem")
            quelmar::native_sheet::read_datum_record(
                context, id, *name, quelmar::decode_span(*scan->classes, batch, span));
        }
        return false;
      });
  if (!dropped.empty()) return std::nullopt;
  // Goes from the label's text type to its font, then to that font's size. A missing link gives no
  // size, but the head is kept.
  const auto size_of = [&](const std::optional<HeadLabel>& label) -> std::optional<double> {
    if (!label) return std::nullopt;
    const auto font = label_fonts.find(label->type_id);
    if (font == label_fonts.end()) return std::nullopt;
    const auto size = font_sizes.find(font->second);
    return size == font_sizes.end() ? std::nullopt : std::optional(size->second);
  };
  for (const auto& [type, symbol] : symbol_of) {
    const auto found = symbols.find(symbol);
    if (found == symbols.end()) continue;
    // A symbol without an outline passes an empty field list, so its labels can still be read.
    const quelmar::Object outline{
        0, found->second.outline ? found->second.outline->fields : quelmar::FieldList{}};
    auto head = read_datum_head(found->second.notes, outline);
    if (!head) continue;
    head->name_font = size_of(head->name);
    head->elevation_font = size_of(head->elevation);
    out.emplace(type, std::move(*head));
  }
  return out;
}

}  // namespace dorvek::native_sheet
