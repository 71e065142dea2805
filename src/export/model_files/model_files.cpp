#include "src/export/model_files/model_files.hpp"

#include <string>
#include <utility>

#include "src/export/element_csv/element_csv.hpp"
#include "src/export/formats/view_formats.hpp"
#include "src/export/ifc/model_ifc_file.hpp"
#include "src/export/mesh_glb/glb_writer.hpp"
#include "src/export/mesh_glb/gltf_embedded.hpp"
#include "src/export/mesh_obj/obj_writer.hpp"
#include "src/export/mesh_stl/stl_writer.hpp"
#include "src/export/metadata/metadata_json.hpp"

namespace dorvek {

namespace {

std::expected<std::vector<std::uint8_t>, ModelFileRefusal> too_large(
    std::expected<std::vector<std::uint8_t>, std::string> written) {
  if (written) return std::move(*written);
  return std::unexpected(
      ModelFileRefusal{ModelFileRefusal::Reason::TooLarge, std::move(written.error())});
}

}  // namespace

std::expected<std::vector<std::uint8_t>, ModelFileRefusal> write_model_file_checked(
    const Model& model, ExportFormat format) {
  if (!export_format_has_writer(format) || export_format_draws_view(format))
    return std::unexpected(ModelFileRefusal{});
  switch (format) {
    case ExportFormat::Csv: {
      const std::string text = write_elements_csv(model);
      return std::vector<std::uint8_t>(text.begin(), text.end());
    }
    case ExportFormat::Obj: return write_obj(model);
    case ExportFormat::Glb: return too_large(write_glb(model));
    case ExportFormat::Gltf: return too_large(glb_to_gltf_embedded(model));
    case ExportFormat::Stl: return too_large(write_stl(model));
    case ExportFormat::Json: return write_export_metadata_json(model);
    case ExportFormat::Ifc: {
      const std::string text = write_model_ifc(model);
      return std::vector<std::uint8_t>(text.begin(), text.end());
    }
    default: return std::unexpected(ModelFileRefusal{});
  }
}

std::optional<std::vector<std::uint8_t>> write_model_file(const Model& model, ExportFormat format) {
  auto written = write_model_file_checked(model, format);
  if (!written) return std::nullopt;
  return std::move(*written);
}

}  // namespace dorvek
