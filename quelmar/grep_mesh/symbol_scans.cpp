/*
 * Turns a set of wanted element ids into the symbol data of those elements. Each scan answers an
 * empty request at once, loads the class table, wraps it in a `SymbolGrep` and runs a visitor over
 * the graphics records, with results and walk counts gathered in `out`. Placed instances take two
 * passes, as the second asks for the symbols the first one found; paper symbols need a pass over
 * the styles before their own. An error from the table or a scan drops what was gathered so far.
 */
#include "quelmar/grep_mesh/symbol_scans.hpp"

#include <memory>
#include <string>

#include "quelmar/element_index/live_record_scan.hpp"
#include "quelmar/grep_mesh/geometry_fields.hpp"
#include "quelmar/grep_mesh/plan_tag_outlines.hpp"
#include "quelmar/grep_mesh/symbol_nodes.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {

std::optional<double> SymbolGrep::circle_radius_of_record(const DecodedRecord& record) const {
  return circle_symbol_radius(grep, record, counts);
}

std::optional<SymbolTransform> SymbolGrep::transform_of_value(const ArchiveValue& value) const {
  const auto t = read_transform(value);
  if (!t) return std::nullopt;
  SymbolTransform out{};
  // This order fixes the flat layout: part i fills slots 3i to 3i + 2, so the y axis, part 2,
  // lands in slots 6 to 8.
  const Vec3* parts[] = {&t->origin, &t->basis_x, &t->basis_y, &t->basis_z};
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t k = 0; k < 3; ++k) out[i * 3 + k] = (*parts[i])[k];
  return out;
}

std::vector<FloorSymbolSegment> SymbolGrep::extract_floor_symbols(
    const DecodedRecord& record) const {
  // The qualifier is needed: inside the class the bare name finds this member, which hides the
  // free function with the three arguments.
  return quelmar::extract_floor_symbols(grep, record, counts);
}

std::optional<std::vector<PlanSegment>> SymbolGrep::extract_floor_line_graphics(
    const DecodedRecord& record) const {
  return extract_plan_tag_outline(grep, record, counts);
}

bool SymbolGrep::may_draw_annotation(std::uint16_t root_tag) const {
  const std::string* name = graphics_class_name(grep, root_tag);
  // A tag without a class gives false, and so does a class derived from "GElement" under another
  // name.
  return name && *name == "GElement";
}

std::optional<PaperSymbols> SymbolGrep::extract_paper_symbols(const DecodedRecord& record,
                                                              const StyleTable& styles) const {
  return quelmar::extract_paper_symbols(record, grep, styles, counts);
}

namespace {

// Runs `visit` (run bytes, records → done) over the current copies of the
// graphics records of every partition until it reports done.
template <class Visit>
RvtResult<void> scan_graphics_records(const RvtFile& file, unsigned id_width, Visit&& visit) {
  return scan_live_records(
      file, id_width, kGraphicsFrameKind,
      [&](std::span<const std::uint8_t> run, std::span<const RecordSpan> spans) -> RvtResult<bool> {
        return visit(run, spans);
      });
}

}  // namespace

RvtResult<FloorSymbolScan> collect_floor_symbols(const RvtFile& file,
                                                 const FloorSymbolRequest& request) {
  FloorSymbolScan out;
  // Comes before the class table is read, so an empty request succeeds even on a file whose table
  // cannot be read.
  if (request.ids.empty()) return out;
  auto table = class_table(file);
  if (!table) return fail(table.error());
  const GrepClasses grep = GrepClasses::from_class_table(*table);
  // Holds a reference to `grep` and a pointer into `out`, so both must outlive the scan that uses
  // it.
  const SymbolGrep symbols{grep, &out.counts};
  std::set<std::int64_t> wanted = request.ids;
  FloorSymbolContext<SymbolGrep> ctx{
      element_id_width(**table), wanted,    symbols,       request.radius_ids,
      request.instance_ids,      out.radii, out.instances, out.symbols};
  auto scanned = scan_graphics_records(file, ctx.id_width, [&](auto run, auto spans) {
    return visit_floor_symbol_records(ctx, run, spans);
  });
  if (!scanned) return fail(scanned.error());
  return out;
}

RvtResult<InstanceFloorSymbolScan> collect_instance_floor_symbols(
    const RvtFile& file, const std::set<std::int64_t>& element_ids) {
  InstanceFloorSymbolScan out;
  if (element_ids.empty()) return out;
  auto table = class_table(file);
  if (!table) return fail(table.error());
  const GrepClasses grep = GrepClasses::from_class_table(*table);
  const SymbolGrep symbols{grep, &out.counts};
  const unsigned width = element_id_width(**table);
  // First where each instance places its symbol, then the symbols' lines:
  // which symbols are wanted is known only once the instances are read.
  std::set<std::int64_t> wanted = element_ids;
  auto placed = scan_graphics_records(file, width, [&](auto run, auto spans) {
    for (const RecordSpan& span : spans) {
      const auto id = static_cast<std::int64_t>(span.id);
      // Tested before decoding, so records nobody asked for cost only this lookup.
      if (!wanted.contains(id)) continue;
      const DecodedRecord rec = decode_span(symbols.classes(), run, span);
      // The id stays wanted here, so a later record under the same id can still answer for it.
      if (rec.error || !rec.root()) continue;
      // Erased before the placement is looked at: the first record that decodes settles the id.
      // With 7 and 9 wanted, 7 a placed instance and 9 none, both are erased and the scan can
      // stop, though only 7 gets an entry. Erasing placed ids alone would let 9 drive the scan
      // through the whole file.
      wanted.erase(id);
      const auto placement = native_records::instance_placement(symbols, rec);
      if (!placement) continue;
      if (const auto transform = symbols.transform_of_value(*placement->second))
        out.instances[id] = {placement->first, *transform};
    }
    return wanted.empty();
  });
  if (!placed) return fail(placed.error());
  std::set<std::int64_t> symbol_ids;
  // The set merges instances of one symbol, so ten doors of the same type ask for its lines once.
  for (const auto& [id, instance] : out.instances) symbol_ids.insert(instance.symbol_id);
  if (symbol_ids.empty()) return out;
  FloorSymbolRequest request;
  request.ids = std::move(symbol_ids);
  // Starts again from the first partition, because a symbol's record may stand before the records
  // of its instances.
  auto lines = collect_floor_symbols(file, request);
  if (!lines) return fail(lines.error());
  out.symbols = std::move(lines->symbols);
  // Added rather than assigned, to keep what the first pass counted.
  out.counts += lines->counts;
  // An instance of a symbol without plan lines draws nothing of its own.
  std::erase_if(out.instances,
                [&](const auto& entry) { return !out.symbols.contains(entry.second.symbol_id); });
  return out;
}

RvtResult<TagOutlineScan> collect_plan_tag_outlines(const RvtFile& file,
                                                    const std::set<std::int64_t>& ids) {
  TagOutlineScan out;
  if (ids.empty()) return out;
  auto table = class_table(file);
  if (!table) return fail(table.error());
  const GrepClasses grep = GrepClasses::from_class_table(*table);
  const SymbolGrep symbols{grep, &out.counts};
  std::set<std::int64_t> wanted = ids;
  PlanLineContext<SymbolGrep> ctx{element_id_width(**table), wanted, symbols, out.outlines};
  auto scanned = scan_graphics_records(file, ctx.id_width, [&](auto run, auto spans) {
    return visit_plan_line_records(ctx, run, spans);
  });
  if (!scanned) return fail(scanned.error());
  return out;
}

RvtResult<PaperSymbolScan> collect_paper_symbols(const RvtFile& file,
                                                 const std::set<std::int64_t>& ids) {
  PaperSymbolScan out;
  if (ids.empty()) return out;
  auto table = class_table(file);
  if (!table) return fail(table.error());
  GrepClasses grep = GrepClasses::from_class_table(*table);
  // Paper symbols depend on the view direction, so this scan sets it on its own copy before any
  // record is read.
  grep.direction = {0, 0, 1};
  const unsigned width = element_id_width(**table);

  // The context fills the tables of `out.styles` directly; the symbol pass below reads the same
  // tables.
  GraphicStyleContext styles = graphic_style_context(
      **table, width, out.styles.styles, out.styles.pen_widths, out.styles.solid_fill_patterns);
  // The styles of the current copies: a style changed by a later save is
  // read as it is now, whichever partition the scan meets first.
  auto read_styles = scan_live_records(
      file, width, kElementFrameKind,
      [&](std::span<const std::uint8_t> run, std::span<const RecordSpan> spans) -> RvtResult<bool> {
        visit_graphic_style_records(styles, run, spans);
        // No set of wanted ids runs empty here, so the pass never ends early and covers the
        // element records of every partition.
        return false;
      });
  // Symbols are not read with half a style table: a failed style pass ends the whole call.
  if (!read_styles) return fail(read_styles.error());

  const SymbolGrep symbols{grep, &out.counts};
  std::set<std::int64_t> wanted = ids;
  PaperSymbolContext<SymbolGrep> ctx{width, wanted, symbols, out.styles, out.symbols};
  auto scanned = scan_graphics_records(file, width, [&](auto run, auto spans) {
    return visit_paper_symbol_records(ctx, run, spans);
  });
  if (!scanned) return fail(scanned.error());
  return out;
}

}  // namespace quelmar
