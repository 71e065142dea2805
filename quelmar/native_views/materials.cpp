#include "quelmar/native_views/materials.hpp"

#include "quelmar/container/reader.hpp"
#include "quelmar/native_views/sheet_scan.hpp"

namespace quelmar::native_sheet {

namespace {

std::optional<std::array<double, 2>> two_numbers(const quelmar::ArchiveValue* value) {
  if (!value) return std::nullopt;
  return value->xy();
}

}  // namespace

std::optional<MaterialCutPattern> read_material_cut_pattern(const DecodedRecord& record) {
  const Object* material = single_pointed_object(record, 0, "m_pMaterial");
  if (!material) return std::nullopt;
  const auto pattern = field_element_id(*material, "m_cutPatternId");
  if (!pattern || *pattern <= 0) return std::nullopt;
  const auto colour = int_of(material->field("m_cutPatternColor"));
  if (!colour || *colour < 0 || *colour > 0xFFFFFF) return std::nullopt;
  if (const quelmar::ArchiveValue* background = material->field("m_cutBackgroundPatternId")) {
    const auto id = quelmar::element_id_of_value(*background);
    if (id && *id >= 1) return std::nullopt;
  }
  const auto c = static_cast<std::uint32_t>(*colour);
  const std::uint32_t red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
  return MaterialCutPattern{*pattern, 0xFF000000u | (red << 16) | (green << 8) | blue};
}

std::optional<FillPattern> read_fill_pattern(const DecodedRecord& record) {
  const auto position = record.single_field_pointer_target(0, "m_pFillPattern");
  const Object* object = position ? object_at(record, *position) : nullptr;
  if (!object) return std::nullopt;
  const auto target = int_of(object->field("m_fpTarget"));
  const auto orientation = int_of(object->field("m_fpOrientation"));
  if (!target || !orientation) return std::nullopt;
  FillPattern pattern;
  pattern.target = *target;
  pattern.orientation = *orientation;
  if (const quelmar::ArchiveValue* name = object->field("m_name"))
    if (const auto* text = name->get_if<quelmar::av::Str>()) pattern.name = text->value;
  for (const Object* grid : pointed_objects(record, *position, "m_gridsArr")) {
    FillGrid read;
    read.angle_radians = number_of(grid->field("m_angle")).value_or(0.0);
    read.origin = two_numbers(grid->field("m_origin")).value_or(std::array<double, 2>{});
    read.deltas = two_numbers(grid->field("m_deltas")).value_or(std::array<double, 2>{});
    if (const quelmar::ArchiveValue* segs = grid->field("m_segs"))
      read.segments = segs->collect_numbers();
    pattern.grids.push_back(std::move(read));
  }
  return pattern;
}

void visit_material_fill_records(MaterialFillContext& context, RunBytes batch) {
  visit_material_fill_records(context, batch, batch_records(batch, context.id_width));
}

void visit_material_fill_records(MaterialFillContext& context, RunBytes batch,
                                 std::span<const RecordSpan> records) {
  for (const RecordSpan& span : records) {
    const auto tag = span_class_tag(batch, span);
    if (!tag) continue;
    const bool material = context.material_tag && *tag == *context.material_tag;
    const bool fill = context.fill_pattern_tag && *tag == *context.fill_pattern_tag;
    if (!material && !fill) continue;
    const std::int64_t id = span_id(span);
    const DecodedRecord record = decode_span(context.classes, batch, span);
    const Object* root = identified_root(record, id);
    if (!root || !is_project_level(*root)) continue;
    if (material) {
      if (auto cut = read_material_cut_pattern(record))
        context.materials.insert_or_assign(id, *cut);
    } else if (auto pattern = read_fill_pattern(record)) {
      context.fill_patterns.insert_or_assign(id, std::move(*pattern));
    }
  }
}

MaterialFillPatterns read_material_fill_patterns(const quelmar::RvtFile& file) {
  MaterialFillPatterns out;
  const auto scan = prepare_sheet_scan(file);
  if (!scan) return out;
  MaterialFillContext context{scan->id_width,
                              scan->classes->tag_of("MaterialElem"),
                              scan->classes->tag_of("FillPatternElem"),
                              *scan->classes,
                              out.materials,
                              out.fill_patterns};
  scan_sheet_partitions(file, *scan, [&](RunBytes batch) {
    visit_material_fill_records(context, batch);
    return false;
  });
  return out;
}

}  // namespace quelmar::native_sheet
