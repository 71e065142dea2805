/*
 * Collects dimensions, dimension styles, fonts, floor plans, units and grid ids from partition
 * runs, judges dimensions that are read back, and shapes a dimension between two references into
 * an entry. Collecting lists the wanted records of a run by class, decodes them in parallel into
 * slots, then reads the slots in order on the calling thread. The outputs are written only while
 * listing and reading, never by the parallel tasks. A style stores a font id and a font stores its
 * size under its own id, so the two maps join on that id.
 */
#include "quelmar/native_records/native_dimensions.hpp"

#include <cmath>
#include <string_view>

#include <tbb/parallel_for.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/partition_walk.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/visitors/record_visitors.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {

namespace {

enum class DimClass : std::uint8_t { Units, Font, ViewPlan, Style, LinearDim };

// Keeps the class found while listing, so the later steps switch on a value and need not compare
// names again.
struct Listed {
  RecordSpan span;
  DimClass kind;
};

bool int_is(const Object& object, std::string_view name, std::int64_t want) {
  const ArchiveValue* value = object.field(name);
  const auto* i = value ? value->get_if<av::Int>() : nullptr;
  return i && i->value == want;
}

// A missing flag matches neither true nor false, so a plan without m_isTemplate is not read.
bool bool_is(const Object& object, std::string_view name, bool want) {
  const ArchiveValue* value = object.field(name);
  const auto* b = value ? value->get_if<av::Bool>() : nullptr;
  return b && b->value == want;
}

bool decoded_without_error(const DecodedRecord& rec) { return !rec.error && !rec.stopped_at_blob; }

void read_font(DimensionContextOutputs& out, const DecodedRecord& rec, std::int64_t id) {
  const auto font = single_target(rec, 0, "m_pFont");
  if (!font) return;
  const ArchiveValue* size = rec.objects[*font].object.field("m_size");
  const auto value = size ? finite_number(*size) : std::nullopt;
  // Only finite sizes above zero are stored, so a font missing from the map has no usable size.
  if (value && *value > 0) out.font_sizes[id] = *value;
}

void read_view_plan(DimensionContextOutputs& out, const Object& root, std::int64_t id) {
  if (!int_is(root, "m_planViewType", 1) || !bool_is(root, "m_isTemplate", false)) return;
  const auto level = field_element_id(root, "m_genElemId");
  if (!level || *level <= 0) return;
  out.plan_view_levels[id] = *level;
  // The level is already stored here, so a plan without a readable name still has its level and
  // lacks only the name.
  const ArchiveValue* name = root.field("m_viewName");
  if (const auto* text = name ? name->get_if<av::Str>() : nullptr)
    out.plan_view_names[id] = text->value;
}

void read_style(DimensionContext& ctx, const DecodedRecord& rec, std::int64_t id) {
  const Object& root = *rec.root();
  if (!decoded_without_error(rec)) return;
  if (!int_is(root, "m_dimensionStyleType", 0) || !int_is(root, "m_linearDimType", 1)) return;
  // The style is listed before its font and format are tried, so a listed style may have no entry
  // in either of those maps.
  ctx.out.linear_style_ids.insert(id);
  if (const auto attr = single_target(rec, 0, "m_pLineAndTextAttr")) {
    if (const auto font = field_element_id(rec.objects[*attr].object, "m_fontId"))
      ctx.out.style_fonts[id] = *font;
  }
  if (ctx.readers.read_dimension_format) {
    if (auto format = ctx.readers.read_dimension_format(rec))
      ctx.out.style_formats[id] = std::move(*format);
  }
}

void read_linear_dimension(DimensionContext& ctx, const DecodedRecord& rec, std::int64_t id) {
  if (!decoded_without_error(rec) || !ctx.readers.read_linear_dimension) return;
  const auto view = field_element_id(*rec.root(), "m_ownerDBViewId");
  if (!view || *view <= 0) return;
  auto reading = ctx.readers.read_linear_dimension(ctx.classes, rec, id, *view);
  if (!reading) return;
  // One referenced element outside the wanted ids drops the whole dimension. The sign is tested
  // first because a negative id cast to unsigned would become a huge one.
  for (const std::int64_t ref : reading->referenced_ids)
    if (ref < 0 || !ctx.wanted_ids.contains(static_cast<std::uint64_t>(ref))) return;
  // Nothing below can drop the dimension any more, so no state is stored for one that is left out.
  // The state itself is optional.
  if (ctx.readers.read_dimension_state) {
    if (auto state = ctx.readers.read_dimension_state(ctx.classes, rec))
      ctx.out.dimension_states[id] = *state;
  }
  ctx.out.existing_dimensions.push_back(std::move(reading->dimension));
}

}  // namespace

void visit_dimension_context_records(DimensionContext& ctx, std::span<const std::uint8_t> run) {
  const std::vector<RecordSpan> spans = scan_tagged_records(run, ctx.id_width);
  visit_dimension_context_records(ctx, run, spans);
}

void visit_dimension_context_records(DimensionContext& ctx, std::span<const std::uint8_t> run,
                                     std::span<const RecordSpan> spans) {
  std::vector<Listed> listed;
  // Fonts are left out together with styles, whose font ids point to them.
  const bool styles = ctx.read != DimensionRecordsRead::AllButStyles;
  for (const RecordSpan& span : spans) {
    if (!ctx.wanted_ids.contains(span.id)) continue;
    const ClassDef* def = span_class_among(ctx.classes, run, span, kDimensionContextClasses);
    if (!def) continue;
    const std::string& name = def->name;
    if (name == "Grid") {
      // A grid is recorded by id alone and never decoded, so the project-level test below does not
      // apply to it.
      ctx.out.grid_ids.insert(span_element_id(span));
    } else if (name == "UnitsElem") {
      // The id is recorded before the root is seen, so units_ids can also hold a record whose
      // length format is not read.
      ctx.out.units_ids.insert(span_element_id(span));
      listed.push_back({span, DimClass::Units});
    } else if (name == "FontElem") {
      if (styles) listed.push_back({span, DimClass::Font});
    } else if (name == "DBViewPlan") {
      listed.push_back({span, DimClass::ViewPlan});
    } else if (name == "DimensionStyle") {
      if (styles) listed.push_back({span, DimClass::Style});
    } else if (name == "LinearDimString") {
      listed.push_back({span, DimClass::LinearDim});
    }
  }
  // Only the project's own records are read: most listed records belong to
  // loaded families, and their root alone already says so. Of a plan view
  // and a units record only the root is read, and it is the root the whole
  // record's decode begins with: those are not decoded further.
  const auto root_alone = [](DimClass kind) {
    return kind == DimClass::ViewPlan || kind == DimClass::Units;
  };
  // Both vectors have their full size before the loop and each task writes only at its own index.
  // Records that are not decoded further keep an empty DecodedRecord.
  std::vector<std::optional<Object>> roots(listed.size());
  std::vector<DecodedRecord> decoded(listed.size());
  tbb::parallel_for(std::size_t{0}, listed.size(), [&](std::size_t i) {
    roots[i] = decode_root_object(ctx.classes, run, listed[i].span);
    if (roots[i] && is_project_level(*roots[i]) && !root_alone(listed[i].kind))
      decoded[i] = decode_span(ctx.classes, run, listed[i].span);
  });
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const DecodedRecord& rec = decoded[i];
    // Plans and units use the root decoded alone, the other kinds the root of the full record. A
    // slot left empty must give no root here, which is how foreign and unreadable records are
    // passed over.
    const Object* root = root_alone(listed[i].kind) && roots[i] ? &*roots[i] : rec.root();
    if (!root || !is_project_level(*root)) continue;
    const std::int64_t id = span_element_id(listed[i].span);
    switch (listed[i].kind) {
      case DimClass::Font: read_font(ctx.out, rec, id); break;
      // Each units record overwrites the format, so the last one read decides.
      case DimClass::Units: ctx.out.length_format = length_format_of_units(*root); break;
      case DimClass::ViewPlan: read_view_plan(ctx.out, *root, id); break;
      case DimClass::Style: read_style(ctx, rec, id); break;
      case DimClass::LinearDim: read_linear_dimension(ctx, rec, id); break;
    }
  }
}

RvtResult<void> collect_dimension_records(const RvtFile& file, DimensionContext& ctx,
                                          const RecordCapture* capture) {
  // The walk and the visitor share one class list, so a class handled above must also stand in
  // that list.
  const PartitionRunWalk walk{ctx.id_width, {}, kDimensionContextClasses, capture};
  return for_each_partition_run(file, walk, [&](std::string_view, const RunView& run) {
    visit_dimension_context_records(ctx, run.bytes);
  });
}

void visit_dimension_readback_records(DimensionReadbackContext& ctx,
                                      std::span<const std::uint8_t> run) {
  for (const RecordSpan& span : scan_plain_records(run, ctx.id_width)) {
    const std::int64_t id = span_element_id(span);
    if (!ctx.expected_ids.contains(id)) continue;
    const DecodedRecord rec = decode_span(ctx.classes, run, span);
    // The decode has to end exactly where the span ends before the callable is asked. Without a
    // callable the verdict is false.
    const bool verdict = rec.end == span.offset + span.len && ctx.dimension_matches &&
                         ctx.dimension_matches(rec, id);
    // A second record of one dimension is never the one meant.
    const auto [it, first] = ctx.verdicts.try_emplace(id, verdict);
    if (!first) it->second = false;
  }
}

std::optional<ExistingDimensionEntry> existing_dimension_entry(
    const NativeDimension& dimension, const std::map<std::int64_t, DimensionState>& states,
    const std::set<std::int64_t>& confirmed) {
  // The entry takes exactly two references and two points, so a string of three or more gives none
  // instead of being cut short.
  if (dimension.references.size() != 2 || dimension.reference_points.size() != 2)
    return std::nullopt;
  ExistingDimensionEntry entry;
  entry.references = {dimension.references[0], dimension.references[1]};
  entry.points = {dimension.reference_points[0], dimension.reference_points[1]};
  entry.owner_view = dimension.owner_view_id;
  entry.line_origin = dimension.line_origin;
  entry.line_direction = dimension.line_direction;
  entry.style = dimension.style_id;
  // A known state is passed on only for a confirmed dimension; otherwise the entry keeps its
  // default state and is still returned.
  if (const auto it = states.find(dimension.id);
      it != states.end() && confirmed.contains(dimension.id))
    entry.state = it->second;
  return entry;
}

}  // namespace quelmar
