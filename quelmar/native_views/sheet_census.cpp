#include "quelmar/native_views/sheet_census.hpp"

#include "quelmar/access/record_accessors.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {
namespace {

bool positive(std::optional<std::int64_t> id) { return id && *id >= 1; }

std::optional<std::int64_t> sheet_viewport(const Object& root) {
  if (const auto id = field_element_id(root, "m_sheetViewportElemId")) return id;
  const ArchiveValue* ids = root.field("m_sheetViewportElemIds");
  const auto* list = ids ? ids->get_if<av::List>() : nullptr;
  if (!list || list->items.size() != 1) return std::nullopt;
  return element_id_of_value(list->items.front());
}

}  // namespace

SheetCensus::SheetCensus(const ClassTable& classes) {
  filter_.tags[0] = classes.tag_of("DBViewDrafting");
}

void SheetCensus::read_native_sheet(std::int64_t id, const DecodedRecord& record) {
  const Object& root = *record.root();
  if (field_element_id(root, "m_id") != id) return;
  if (positive(field_element_id(root, "m_famId")) ||
      positive(field_element_id(root, "m_unplacedOwnerId")))
    return;
  if (const auto* moribund = root.field("m_moribund");
      moribund && moribund->is<av::Bool>() && moribund->get_if<av::Bool>()->value)
    return;
  if (const auto* templ = root.field("m_isTemplate");
      templ && templ->is<av::Bool>() && templ->get_if<av::Bool>()->value)
    return;
  const std::string* name = text_field(root, "m_viewName");
  const std::string* number = text_field(root, "m_sheetNumber");
  if (!name || !number || number->empty() || !text_field(root, "m_drawnBy")) return;
  if (!field_element_id(root, "m_dbDrawingId") || !sheet_viewport(root)) return;
  sheets.insert_or_assign(id, ReportedSheet{id, *number, *name});
}

}  // namespace quelmar
