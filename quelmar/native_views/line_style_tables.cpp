#include "quelmar/native_views/line_style_tables.hpp"

#include <string_view>

namespace quelmar::native_sheet {

namespace {
constexpr std::string_view kViewGraphicsFields[] = {
    "m_oAdHocOverrides", "m_elementMap", "m_oaSettings", "m_gStylesProj", "m_gStylesCut"};
}

void read_pen_width_table(LineStyleTables& tables, const Object& pen_table) {
  tables.pen_widths = pen_table;
}

void read_view_overrides(LineStyleTables& tables, std::int64_t view_id, const Object& overrides) {
  tables.view_overrides.insert_or_assign(view_id, overrides);
}

void read_view_graphics(LineStyleTables& tables, std::int64_t view_id, const DecodedRecord& view) {
  const Object* root = view.root();
  if (!root) return;
  ViewGraphics graphics;
  for (const quelmar::ObjectField& field : root->fields)
    for (const std::string_view name : kViewGraphicsFields)
      if (field.name_text() == name) graphics.fields.push_back(field);
  tables.view_graphics.insert_or_assign(view_id, std::move(graphics));
}

}  // namespace quelmar::native_sheet
