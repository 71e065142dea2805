/*
 * Gathers an editor sheet's paper size, number and placed schedule into one set of options and
 * hands them, with the finished drawing, to the PDF or the SVG writer.
 */
#include "src/app/application/editor_sheet_page.hpp"

#include "src/export/schedules/schedule_table.hpp"
#include "src/export/vector/sheet_pdf_writer.hpp"
#include "src/export/vector/sheet_svg_writer.hpp"

namespace dorvek {
namespace {

// The types of the category's elements with how many each has.
SheetSchedule schedule_box(const Model& model, const std::string& category) {
  ScheduleConfig config;
  // Type is the only field, so the first cell of a row, read below, is the type.
  config.fields = {ScheduleField{.kind = ScheduleFieldKind::Type, .param_id = {}, .title = {}}};
  const ScheduleTable table = build_schedule(model, category, config, {});
  SheetSchedule box{.category = category, .rows = {}};
  // A row without cells still gets a line, with an empty type name, so its count is kept.
  for (const ScheduleRow& row : table.rows)
    box.rows.push_back({row.cells.empty() ? std::string() : row.cells.front(), row.count});
  return box;
}

}  // namespace

std::array<double, 2> sheet_paper_mm(SheetFormat format) {
  switch (format) {
    case SheetFormat::A3: return {420, 297};
    case SheetFormat::A2: return {594, 420};
    case SheetFormat::A1: return {841, 594};
    case SheetFormat::A4: break;
  }
  // A4 and values outside the enum both end here: the switch has no default label.
  return {297, 210};
}

std::string editor_sheet_file(const Model& model, const EditorSheetPage& page,
                              const VectorDrawing& drawing, bool pdf) {
  DrawingSheetOptions options;
  options.paper_mm = sheet_paper_mm(page.format);
  options.sheet_label = page.number;
  if (page.schedule) options.schedule = schedule_box(model, *page.schedule);
  return pdf ? write_sheet_pdf(model, page.title, page.scale_text, drawing, options)
             : write_sheet_svg(model, page.title, page.scale_text, drawing, options);
}

}  // namespace dorvek
