#pragma once

// What the sheet renderer needs to draw annotation symbols and styled lines:
// the paper symbols of elements (extracted by the geometry code, taken as
// `Grep` with `std::optional<PaperSymbol> extract_paper_symbols(const
// DecodedRecord&, const SymbolOptions&) const` and `const ClassTable&
// classes() const`), the graphic styles (line colour and pen), the pen width
// table of the project and which fill patterns are solid.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/native_records/annotation_roots.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {

class RvtFile;
struct ClassTable;

template <class Grep>
struct PaperSymbolContext {
  unsigned id_width;
  std::set<std::int64_t>& wanted;  // removed as found
  const Grep& grep;
  const typename Grep::SymbolOptions& options;
  std::map<std::int64_t, typename Grep::PaperSymbol>& symbols;
};

// Over every record of the run, or over the records `spans` names.
template <class Grep>
bool visit_paper_symbol_records(PaperSymbolContext<Grep>& ctx, std::span<const std::uint8_t> run,
                                std::span<const RecordSpan> spans) {
  for (const RecordSpan& span : spans) {
    const auto id = static_cast<std::int64_t>(span.id);
    if (ctx.wanted.erase(id) == 0 || !native_records::may_draw_annotation(ctx.grep, run, span))
      continue;
    const DecodedRecord rec = decode_span(ctx.grep.classes(), run, span);
    if (auto symbol = ctx.grep.extract_paper_symbols(rec, ctx.options))
      ctx.symbols.insert_or_assign(id, std::move(*symbol));
  }
  return ctx.wanted.empty();
}

template <class Grep>
bool visit_paper_symbol_records(PaperSymbolContext<Grep>& ctx, std::span<const std::uint8_t> run) {
  return visit_paper_symbol_records(ctx, run, scan_tagged_records(run, ctx.id_width));
}

struct GraphicStyleEntry {
  std::uint32_t colour = 0;    // 24-bit, as stored in "m_color"
  std::uint8_t pen_index = 0;  // pen number - 1, 0 .. 15

  friend bool operator==(const GraphicStyleEntry&, const GraphicStyleEntry&) = default;
};

using PenWidthTable = std::array<double, 16>;  // pen 1 first

struct GraphicStyleContext {
  unsigned id_width;
  std::optional<std::uint16_t> style_tag;         // "GStyleElem"
  std::optional<std::uint16_t> fill_pattern_tag;  // "FillPatternElem"
  std::optional<std::uint16_t> pen_width_tag;     // "PenWidthTableElem"
  const ClassTable& classes;
  std::map<std::int64_t, GraphicStyleEntry>& styles;
  std::optional<PenWidthTable>& pen_widths;
  std::set<std::int64_t>& solid_fill_patterns;
};

// A context with the three tags of the file's class table.
GraphicStyleContext graphic_style_context(const ClassTable& classes, unsigned id_width,
                                          std::map<std::int64_t, GraphicStyleEntry>& styles,
                                          std::optional<PenWidthTable>& pen_widths,
                                          std::set<std::int64_t>& solid_fill_patterns);

void visit_graphic_style_records(GraphicStyleContext& ctx, std::span<const std::uint8_t> run);
void visit_graphic_style_records(GraphicStyleContext& ctx, std::span<const std::uint8_t> run,
                                 std::span<const RecordSpan> spans);

RvtResult<void> collect_graphic_style_records(const RvtFile& file, GraphicStyleContext& ctx);

}  // namespace quelmar
