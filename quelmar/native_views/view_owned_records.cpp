#include "quelmar/native_views/view_owned_records.hpp"

#include <string_view>

namespace quelmar::native_sheet {
namespace {

bool drawn_class(const std::string& name) { return name == "CurveElem" || name == "TextNote"; }

// What every view owns that shows nothing of its own: its drawing, sketch
// plane, viewer and sun settings, and the styles, categories and fonts it
// keeps (as the corpus's sheets, drafting views themselves, own them).
bool settings_class(std::string_view name) {
  for (const std::string_view kept : {"DBDrawing", "SketchPlane", "Viewer", "SunAndShadowSettings",
                                      "GStyleElem", "CategoryElem", "FontElem"})
    if (name == kept) return true;
  return false;
}

}  // namespace

void visit_view_owned_records(ViewOwnedContext& context, RunBytes batch) {
  visit_view_owned_records(context, batch, batch_records(batch, context.id_width));
}

void visit_view_owned_records(ViewOwnedContext& context, RunBytes batch,
                              std::span<const RecordSpan> records) {
  for (const RecordSpan& span : records) {
    const std::int64_t id = span_id(span);
    if (!context.file_ids.contains(id)) continue;
    const auto tag = span_class_tag(batch, span);
    const std::string* name = tag ? class_name_of(context.classes, *tag) : nullptr;
    if (!name || settings_class(*name)) continue;
    // Whose element it is, from its root alone.
    const auto root = decode_root_object(context.classes, batch, span);
    if (!root || !root_is_record(*root, span) || is_moribund(*root)) continue;
    const auto view = field_element_id(*root, "m_ownerDBViewId");
    if (!view || !context.views.contains(*view)) continue;
    ViewOwnedElements& owned = context.by_view[*view];
    if (!drawn_class(*name)) {
      // Counted once however many partitions keep it.
      if (!owned.drawn.contains(id) && owned.counted.insert(id).second) ++owned.other[*name];
      continue;
    }
    DecodedRecord record = decode_span(context.classes, batch, span);
    if (!identified_root(record, id)) continue;
    owned.drawn.insert_or_assign(id, std::move(record));
  }
}

}  // namespace quelmar::native_sheet
