/*
 * Gathers in one scan the elements that dimension work depends on, then joins them. During the
 * scan each live record is sorted by class tag: grids and units give only their ids, while plans,
 * styles, fonts and dimensions are decoded and filtered. Records may come in any order, so a
 * dimension's level, text size and two-grid flag are filled in only after the scan. Dimensions
 * whose owner view is not an accepted floor plan are dropped in that second step.
 */
#include "quelmar/native_dimensions/dimension_context.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {
namespace {

// Class tags differ from file to file, so they are looked up by name once per read; a class the
// file lacks leaves its tag empty.
struct Tags {
  std::optional<std::uint16_t> units, plan, style, font, dimension, grid;
};

// Follows a pointer field of the root object to its target and reads an element id there. No
// target or several targets give none, so an ambiguous reference is never resolved by picking one.
std::optional<std::int64_t> single_target_field_id(const DecodedRecord& record,
                                                   std::string_view pointer,
                                                   std::string_view field) {
  const auto targets = record.field_pointer_targets(0, pointer);
  if (targets.size() != 1) return std::nullopt;
  const Object* target = object_at(record, targets.front());
  return target ? field_element_id(*target, field) : std::nullopt;
}

// Files one decoded record under its class. Fonts and plans are taken even from a record not
// decoded to its end, as long as the fields read here are present; styles and dimensions need the
// complete record.
void read_decoded(DimensionWriterContext& out, const Tags& tags, std::uint16_t tag, std::int64_t id,
                  const ClassTable& classes, const DecodedRecord& record, bool complete,
                  const std::set<std::int64_t>& live, bool all_live) {
  const Object& root = *record.root();
  // Elements of a loaded family are passed over, and so is a record without this field.
  if (field_element_id(root, "m_famId") != -1) return;
  if (tag == tags.font) {
    const auto targets = record.field_pointer_targets(0, "m_pFont");
    const Object* font = targets.size() == 1 ? object_at(record, targets.front()) : nullptr;
    const auto size = font ? number_of(font->field("m_size")) : std::nullopt;
    if (size && std::isfinite(*size) && *size > 0) out.font_sizes[id] = *size;
  } else if (tag == tags.plan) {
    const ArchiveValue* type = root.field("m_planViewType");
    const auto* kind = type ? type->get_if<av::Int>() : nullptr;
    const auto level = field_element_id(root, "m_genElemId");
    // The template flag must be present and false: a missing flag is an empty value, which also
    // differs from false, and excludes the view.
    if (kind == nullptr || kind->value != 1 || bool_field(root, "m_isTemplate") != false ||
        !level || *level <= 0)
      return;
    out.plan_levels[id] = *level;
    if (const std::string* name = text_field(root, "m_viewName")) out.view_names[id] = *name;
  } else if (tag == tags.style && complete) {
    const ArchiveValue* style = root.field("m_dimensionStyleType");
    const ArchiveValue* linear = root.field("m_linearDimType");
    const auto* s = style ? style->get_if<av::Int>() : nullptr;
    const auto* l = linear ? linear->get_if<av::Int>() : nullptr;
    if (s == nullptr || s->value != 0 || l == nullptr || l->value != 1) return;
    out.styles.insert(id);
    // A style without a single resolvable font stays accepted; its dimensions just get no text
    // size from here.
    if (const auto font = single_target_field_id(record, "m_pLineAndTextAttr", "m_fontId"))
      out.style_fonts[id] = *font;
  } else if (tag == tags.dimension && complete) {
    const auto owner = field_element_id(root, "m_ownerDBViewId");
    if (!owner || *owner <= 0) return;
    auto dimension = read_grid_dimension_record(classes, record, id, *owner);
    if (!dimension) return;
    // One witness outside the element table drops the whole dimension.
    if (!all_live && std::any_of(dimension->witness_ids.begin(), dimension->witness_ids.end(),
                                 [&](std::int64_t w) { return !live.contains(w); }))
      return;
    // An unsupported dimension is still kept, but without a value entry, and that later keeps its
    // two-grid flag false.
    if (const auto value = read_supported_dimension_value(classes, record))
      out.dimension_values[id] = *value;
    out.dimensions.push_back(std::move(*dimension));
  }
}

}  // namespace

RvtResult<DimensionWriterContext> read_dimension_context(const RvtFile& file) {
  auto ids = element_id_set(file);
  if (!ids) return fail(ids.error());
  auto table = class_table(file);
  if (!table) return fail(table.error());
  const ClassTable& classes = **table;
  const std::set<std::int64_t> live((*ids)->ordered.begin(), (*ids)->ordered.end());
  // An empty element table switches the live filter off; otherwise it would discard every record.
  const bool all_live = live.empty();
  const Tags tags{classes.tag_of("UnitsElem"),       classes.tag_of("DBViewPlan"),
                  classes.tag_of("DimensionStyle"),  classes.tag_of("FontElem"),
                  classes.tag_of("LinearDimString"), classes.tag_of("Grid")};
  DimensionWriterContext out;
  const unsigned width = element_id_width(classes);
  auto outcome = scan_every_partition<Found>(
      file, width, kElementFrameKind,
      [&](const RunView& run) {
        for (const RecordSpan& span : batch_records(run, width)) {
          const auto tag = span_class_of(classes, run.bytes, span);
          // This must come before the comparisons below, because an empty tag would equal the
          // empty tag of a class the file lacks.
          if (!tag) continue;
          const std::int64_t id = span_element_id(span);
          if (!all_live && !live.contains(id)) continue;
          if (tag == tags.grid) {
            out.grid_ids.insert(id);
            continue;
          }
          if (tag == tags.units) {
            out.units_ids.insert(id);
            continue;
          }
          if (tag != tags.plan && tag != tags.style && tag != tags.font && tag != tags.dimension)
            continue;
          const DecodedRecord record = decode_span(classes, run.bytes, span);
          if (record.root() == nullptr) continue;
          read_decoded(out, tags, *tag, id, classes, record, decoded_to_body_end(record, span),
                       live, all_live);
        }
        return CollectOutcome::not_found();
      },
      true);
  if (outcome.is_error()) return fail(outcome.error());

  // The plans are walked by ascending id and the first one per level stays: with plans 10 and 12
  // both on level 1, level 1 gets 10.
  for (const auto& [view, level] : out.plan_levels) out.level_plans.try_emplace(level, view);
  std::vector<NativeDimensionRecord> kept;
  for (NativeDimensionRecord& d : out.dimensions) {
    const auto plan = out.plan_levels.find(d.owner_view);
    if (plan == out.plan_levels.end()) continue;
    d.level_id = plan->second;
    if (const auto font = out.style_fonts.find(d.style_id); font != out.style_fonts.end())
      if (const auto size = out.font_sizes.find(font->second); size != out.font_sizes.end())
        d.text_size = size->second;
    // The size test guards the two index reads after it. With grids 7 and 9, witnesses {7, 9} of a
    // supported dimension set the flag, {7, 7} do not.
    d.two_grid = out.dimension_values.contains(d.id) && d.witness_ids.size() >= 2 &&
                 d.witness_ids[0] != d.witness_ids[1] &&
                 std::all_of(d.witness_ids.begin(), d.witness_ids.end(),
                             [&](std::int64_t w) { return out.grid_ids.contains(w); });
    kept.push_back(std::move(d));
  }
  // Being stable, the sort leaves records of equal id in the order the scan met them.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto& a, const auto& b) { return a.id < b.id; });
  out.dimensions = std::move(kept);
  return out;
}

}  // namespace quelmar
