/*
 * Reads line styles, solid fill patterns and the project's pen widths out of tagged records and
 * writes them into containers the caller owns. The context holds references to those containers,
 * so they must outlive it, and results from several runs add up in them. Each record's class tag
 * selects the field of the root to follow, and the object found there goes to the matching reader.
 * Records that fail a check are skipped silently; the file-wide collector returns whatever the
 * partition walk returns.
 */
#include "quelmar/native_records/paper_symbols.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/element_index/live_record_scan.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_walk.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

namespace {

// The first decoded object a field of the root owns.
const Object* first_target(const DecodedRecord& rec, std::string_view name) {
  // Targets are indexes into rec.objects, so one past the end, which a partly decoded record could
  // have, is treated like no target.
  const std::vector<std::uint64_t> targets = rec.field_pointer_targets(0, name);
  if (targets.empty() || targets.front() >= rec.objects.size()) return nullptr;
  return &rec.objects[targets.front()].object;
}

void read_style(GraphicStyleContext& ctx, const Object& style, std::int64_t id) {
  const ArchiveValue* colour = style.field("m_color");
  const ArchiveValue* pen = style.field("m_penNumber");
  const auto* c = colour ? colour->get_if<av::Int>() : nullptr;
  const auto* p = pen ? pen->get_if<av::Int>() : nullptr;
  // Both values must be in range before anything is stored, so a style with a good colour and a
  // bad pen leaves no entry. The pen check also keeps the subtraction below within 0 to 15: pen 16
  // becomes 15, and pen 0 never wraps to 255.
  if (!c || c->value < 0 || c->value > 0xFFFFFF || !p || p->value < 1 || p->value > 16) return;
  ctx.styles[id] = {static_cast<std::uint32_t>(c->value), static_cast<std::uint8_t>(p->value - 1)};
}

void read_pen_widths(GraphicStyleContext& ctx, const Object& root, const Object& table) {
  if (!is_project_level(root)) return;
  const ArchiveValue* info = table.field("m_draftPenInfo");
  if (!info) return;
  const std::vector<double> numbers = info->collect_numbers();
  if (numbers.size() < 16) return;
  PenWidthTable widths{};
  // Extra numbers come first and are dropped: of seventeen, the copy starts at index 1. The size
  // check above keeps end() - 16 inside the vector.
  std::copy(numbers.end() - 16, numbers.end(), widths.begin());
  // One zero, negative or non-finite width rejects the whole table, and ctx.pen_widths keeps what
  // it held before.
  if (std::all_of(widths.begin(), widths.end(), [](double w) { return std::isfinite(w) && w > 0; }))
    ctx.pen_widths = widths;
}

}  // namespace

GraphicStyleContext graphic_style_context(const ClassTable& classes, unsigned id_width,
                                          std::map<std::int64_t, GraphicStyleEntry>& styles,
                                          std::optional<PenWidthTable>& pen_widths,
                                          std::set<std::int64_t>& solid_fill_patterns) {
  return {id_width,
          classes.tag_of("GStyleElem"),
          classes.tag_of("FillPatternElem"),
          classes.tag_of("PenWidthTableElem"),
          classes,
          styles,
          pen_widths,
          solid_fill_patterns};
}

void visit_graphic_style_records(GraphicStyleContext& ctx, std::span<const std::uint8_t> run) {
  const std::vector<RecordSpan> spans = scan_tagged_records(run, ctx.id_width);
  visit_graphic_style_records(ctx, run, spans);
}

void visit_graphic_style_records(GraphicStyleContext& ctx, std::span<const std::uint8_t> run,
                                 std::span<const RecordSpan> spans) {
  for (const RecordSpan& span : spans) {
    const auto tag = span_class_tag(run, span);
    if (!tag) continue;
    // A class the table lacks has an empty tag here, which compares unequal to any real tag, so
    // its branch is never taken.
    const bool style = *tag == ctx.style_tag, fill = *tag == ctx.fill_pattern_tag,
               pens = *tag == ctx.pen_width_tag;
    if (!style && !fill && !pens) continue;
    // The style, pattern or table object is owned by the root itself.
    const DecodedRecord rec = decode_span_root(ctx.classes, run, span);
    const Object* root = rec.root();
    if (!root || !root_is_record(*root, span)) continue;
    const Object* target = first_target(rec, style  ? "m_pGStyle"
                                             : fill ? "m_pFillPattern"
                                                    : "m_pPenWidthTable");
    if (!target) continue;
    const auto id = static_cast<std::int64_t>(span.id);
    if (style) {
      read_style(ctx, *target, id);
    } else if (fill) {
      const ArchiveValue* grids = target->field("m_gridsArr");
      const auto* list = grids ? grids->get_if<av::List>() : nullptr;
      // The list must be present and empty; a missing field or another value type does not count
      // as solid.
      if (list && list->items.empty()) ctx.solid_fill_patterns.insert(id);
    } else {
      read_pen_widths(ctx, *root, *target);
    }
  }
}

RvtResult<void> collect_graphic_style_records(const RvtFile& file, GraphicStyleContext& ctx) {
  // A style stored in more than one partition is read from its current copy.
  std::shared_ptr<const LiveCopies> copies;
  // A failed or empty lookup is not an error: copies stays null and the walk goes ahead without
  // it.
  if (auto found = current_copies(file); found && !(*found)->records.empty()) copies = *found;
  const PartitionRunWalk walk{ctx.id_width, {}, {}, nullptr};
  return for_each_partition_run(file, walk, [&](std::string_view stream, const RunView& run) {
    visit_graphic_style_records(
        ctx, run.bytes,
        live_record_spans(run.bytes, ctx.id_width, copies.get(), kElementFrameKind, stream));
  });
}

}  // namespace quelmar
