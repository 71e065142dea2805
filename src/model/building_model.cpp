#include "src/model/building_model.hpp"

#include "quelmar/container/reader.hpp"
#include "quelmar/ifc/build_ifc_model.hpp"
#include "quelmar/ifc/project_record.hpp"
#include "quelmar/schema/file_records.hpp"

namespace dorvek {

quelmar::RvtResult<BuildingModelRead> build_building_model(
    const quelmar::RvtFile& file, std::string_view name,
    const quelmar::ElementRecordVisitor& visitor) {
  quelmar::IfcConversionOptions options;
  options.file_stem = quelmar::file_stem(name);
  options.element_visitor = visitor;
  auto converted = quelmar::build_ifc_model(file, options);
  if (!converted) return std::unexpected(std::move(converted.error()));
  BuildingModelRead out;
  out.ifc = std::move(converted->model);
  out.geometry = std::move(converted->geometry);
  // A class table without any graphics class: the document holds no element
  // graphics, but its levels, sheets and sections still open.
  if (!out.geometry && quelmar::class_table(file)) out.geometry.emplace();
  out.problems = std::move(converted->report);
  out.scan_ms = converted->stats.walk_ms;
  out.conversion_ms = converted->stats.geometry_finish_ms + converted->stats.conversion_ms;
  return out;
}

}  // namespace dorvek
