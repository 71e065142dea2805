/*
 * Collects one phrase for each non-zero count of the report, in a fixed order, and wraps the
 * joined list in a translated sentence.
 */
#include "src/export/ifc/ifc_left_out_notice.hpp"

#include "quelmar/ifc/step_writer/step_writer.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {

std::string ifc_left_out_notice(const quelmar::StepWriteReport& report) {
  std::string parts;
  const auto add = [&parts](std::string part) {
    // The separator goes before every phrase but the first: two kinds left out give "a: 2, b: 1",
    // with no comma at either end.
    if (!parts.empty()) parts += ", ";
    parts += part;
  };
  if (report.non_finite_left_out != 0)
    add(tr_format("нечисловых координат: {0}", report.non_finite_left_out));
  if (report.deep_solids_refused != 0)
    add(tr_format("слишком глубоких тел: {0}", report.deep_solids_refused));
  if (report.degenerate_shapes != 0)
    add(tr_format("вырожденных форм: {0}", report.degenerate_shapes));
  if (report.mesh_instances_skipped != 0)
    add(tr_format("пустых или неизвестных сеток: {0}", report.mesh_instances_skipped));
  if (report.grids_left_out != 0)
    add(tr_format("сеток осей без осей одного из направлений: {0}", report.grids_left_out));
  // Checked before the wrapping, or a complete export would yield a sentence with an empty list.
  if (parts.empty()) return {};
  return tr_format("Не вошло в файл IFC: {0}.", parts);
}

}  // namespace dorvek
