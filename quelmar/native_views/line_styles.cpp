#include "quelmar/native_views/line_styles.hpp"

#include <algorithm>
#include <string>

namespace quelmar::native_sheet {

GStylePen read_gstyle_pen(const Object& style) {
  GStylePen out;
  const auto pen = int_of(style.field("m_penNumber"));
  if (pen && *pen >= 1 && *pen <= 16) out.pen = pen;
  const auto colour = int_of(style.field("m_color"));
  if (colour && *colour >= 0 && *colour <= 0xFFFFFF) {
    const auto c = static_cast<std::uint32_t>(*colour);
    out.rgb = std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(c & 0xFF),
                                          static_cast<std::uint8_t>((c >> 8) & 0xFF),
                                          static_cast<std::uint8_t>((c >> 16) & 0xFF)};
  }
  return out;
}

namespace {

void read_object_style(LineStyleContext& context, const DecodedRecord& record, const Object& root) {
  const auto category = field_element_id(root, "m_categoryId");
  const auto type = int_of(root.field("m_gstyleType"));
  if (!category || !type || (*type != 1 && *type != 2)) return;
  const auto targets = record.field_pointer_targets(0, "m_pGStyle");
  if (targets.empty()) return;
  const Object* style = object_at(record, targets.front());
  if (!style) return;
  context.styles.object_style_pens.insert_or_assign(std::pair{*category, *type == 2},
                                                    read_gstyle_pen(*style));
}

}  // namespace

namespace {

bool is_styled_class(std::string_view name) {
  return name == "PenWidthTableElem" || name == "ImageInstance" || name == "GStyleElem";
}

}  // namespace

void visit_line_style_records(LineStyleContext& context, RunBytes batch) {
  visit_line_style_records(context, batch, batch_records(batch, context.id_width));
}

void visit_line_style_records(LineStyleContext& context, RunBytes batch,
                              std::span<const RecordSpan> records) {
  for (const RecordSpan& span : records) {
    const auto tag = span_class_tag(batch, span);
    const std::string* name = tag ? class_name_of(context.classes, *tag) : nullptr;
    if (!name) continue;
    const std::int64_t id = span_id(span);
    if (!is_styled_class(*name) &&
        std::find(context.view_ids.begin(), context.view_ids.end(), id) == context.view_ids.end())
      continue;
    read_line_style_record(context, id, *name, decode_span(context.classes, batch, span));
  }
}

void read_line_style_record(LineStyleContext& context, std::int64_t id, std::string_view class_name,
                            const DecodedRecord& record) {
  if (!record.complete()) return;
  const Object* root = identified_root(record, id);
  if (!root) return;
  if (class_name == "ImageInstance") {
    ImagePlacement image{quelmar::positive_field_element_id(*root, "m_ownerDBViewId"),
                         quelmar::positive_field_element_id(*root, "m_famId")};
    if (image.owner_view || image.image_type) context.styles.images.insert_or_assign(id, image);
    return;
  }
  if (!is_project_level(*root)) return;
  if (class_name == "PenWidthTableElem") {
    const auto targets = record.field_pointer_targets(0, "m_pPenWidthTable");
    if (!targets.empty())
      if (const Object* table = object_at(record, targets.front()))
        read_pen_width_table(context.styles, *table);
  } else if (class_name == "GStyleElem") {
    read_object_style(context, record, *root);
  } else {
    const auto targets = record.field_pointer_targets(0, "m_oGraphicOverrides");
    if (!targets.empty())
      if (const Object* overrides = object_at(record, targets.front()))
        read_view_overrides(context.styles, id, *overrides);
    read_view_graphics(context.styles, id, record);
  }
}

}  // namespace quelmar::native_sheet
