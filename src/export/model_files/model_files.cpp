#include "src/export/model_files/model_files.hpp"

#include <string>

#include "src/export/element_csv/element_csv.hpp"
#include "src/export/mesh_glb/glb_writer.hpp"
#include "src/export/mesh_obj/obj_writer.hpp"

namespace dorvek {

std::optional<std::vector<std::uint8_t>> write_model_file(const Model& model, ExportFormat format) {
  if (!export_format_has_writer(format)) return std::nullopt;
  switch (format) {
    case ExportFormat::Csv: {
      const std::string text = write_elements_csv(model);
      return std::vector<std::uint8_t>(text.begin(), text.end());
    }
    case ExportFormat::Obj: return write_obj(model);
    case ExportFormat::Glb: return write_glb(model);
    default: return std::nullopt;
  }
}

}  // namespace dorvek
