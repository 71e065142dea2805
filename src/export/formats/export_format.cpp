/*
 * Answers three questions about an export format: its menu text in the current language, whether
 * it can be written, and whether it draws the active view. A new enumerator must be weighed in
 * each function: left alone, it gets an empty description, counts as writable and counts as not
 * drawing the view.
 */
#include "src/export/formats/export_format.hpp"

#include "src/export/formats/view_formats.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {

std::string_view export_format_description(ExportFormat format) {
  switch (format) {
    case ExportFormat::Glb: return tr("GLB (glTF 2.0 бинарный) — 3D-сцена с материалами");
    case ExportFormat::Gltf: return tr("glTF 2.0 (.gltf JSON) — 3D-сцена со встроенным буфером");
    case ExportFormat::Ifc: return tr("IFC4 (.ifc) — BIM-модель (включая правки и импорт)");
    case ExportFormat::Obj: return tr("OBJ — 3D-сетка по элементам");
    case ExportFormat::Stl: return tr("STL (бинарный) — 3D-модель для CAD / 3D-печати");
    case ExportFormat::Dxf: return tr("DXF — векторный чертёж текущего вида (план / разрез / 3D)");
    case ExportFormat::Svg: return tr("SVG — векторная графика текущего вида");
    case ExportFormat::Pdf: return tr("PDF — чертёжный лист А3 ГОСТ (вектор)");
    case ExportFormat::Csv: return tr("CSV — ведомость / спецификация элементов");
    case ExportFormat::Json: return tr("JSON — BIM-данные, уровни, оси и параметры");
  }
  // Reached only for a value outside the enumerators. The switch has no default, so a compiler
  // that warns about unhandled enumerators can point at a missing case.
  return {};
}

bool export_format_has_writer(ExportFormat format) {
  // PDF waits for its writer.
  return format != ExportFormat::Pdf;
}

bool export_format_draws_view(ExportFormat format) {
  return format == ExportFormat::Dxf || format == ExportFormat::Svg || format == ExportFormat::Pdf;
}

}  // namespace dorvek
