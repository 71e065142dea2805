/*
 * Picks the writer for an export format and brings the writers' differing results to one shape:
 * bytes with a notice, or a refusal. The mesh writers count the triangles they skip in one
 * `MeshLeftOut`, which is worded as the notice once the writer has run. The IFC writer brings its
 * own notice; CSV and JSON have none.
 */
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
#include "src/export/mesh_walk/mesh_left_out.hpp"
#include "src/export/metadata/metadata_json.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {

namespace {

// Joins the reasons whose count is not zero with ", ", so counts of 1 and 2 give one sentence
// naming both. With both at zero the result is empty, which callers take as a complete file.
std::string mesh_left_out_notice(const MeshLeftOut& left_out) {
  std::string parts;
  const auto add = [&parts](std::string part) {
    if (!parts.empty()) parts += ", ";
    parts += part;
  };
  if (left_out.outside_mesh != 0)
    add(tr_format("{0} с вершиной вне своей сетки", left_out.outside_mesh));
  if (left_out.non_finite != 0)
    add(tr_format("{0} с нечисловыми координатами", left_out.non_finite));
  if (parts.empty()) return {};
  return tr_format("Не вошли в файл треугольники: {0}.", parts);
}

// `left_out` must stay a reference: the writer call that fills it is the other argument, and a
// copy could be taken before that call has run. An error from the writer keeps its own text.
std::expected<ModelFile, ModelFileRefusal> too_large(
    std::expected<std::vector<std::uint8_t>, std::string> written, const MeshLeftOut& left_out) {
  if (written) return ModelFile{std::move(*written), mesh_left_out_notice(left_out)};
  return std::unexpected(
      ModelFileRefusal{ModelFileRefusal::Reason::TooLarge, std::move(written.error())});
}

}  // namespace

std::expected<ModelFile, ModelFileRefusal> write_model_file_checked(const Model& model,
                                                                    ExportFormat format) {
  // A format that draws a view is refused even when it has a writer, since only a model is at hand
  // here. The default refusal means `NoWriter` with no message.
  if (!export_format_has_writer(format) || export_format_draws_view(format))
    return std::unexpected(ModelFileRefusal{});
  MeshLeftOut left_out;
  switch (format) {
    case ExportFormat::Csv: {
      const std::string text = write_elements_csv(model);
      return ModelFile{std::vector<std::uint8_t>(text.begin(), text.end()), {}};
    }
    case ExportFormat::Obj: {
      std::vector<std::uint8_t> bytes = write_obj(model, left_out);
      return ModelFile{std::move(bytes), mesh_left_out_notice(left_out)};
    }
    case ExportFormat::Glb: return too_large(write_glb(model, left_out), left_out);
    case ExportFormat::Gltf: return too_large(glb_to_gltf_embedded(model, left_out), left_out);
    case ExportFormat::Stl: return too_large(write_stl(model, left_out), left_out);
    case ExportFormat::Json: return ModelFile{write_export_metadata_json(model), {}};
    case ExportFormat::Ifc: {
      ModelIfcFile file = write_model_ifc_file(model);
      return ModelFile{std::vector<std::uint8_t>(file.text.begin(), file.text.end()),
                       std::move(file.left_out_notice)};
    }
    // A format that passes the check above but has no case here is refused in the same way.
    default: return std::unexpected(ModelFileRefusal{});
  }
}

// Drops the notice along with the reason for a refusal; a caller that must tell the user about
// skipped triangles needs the checked function.
std::optional<std::vector<std::uint8_t>> write_model_file(const Model& model, ExportFormat format) {
  auto written = write_model_file_checked(model, format);
  if (!written) return std::nullopt;
  return std::move(written->bytes);
}

}  // namespace dorvek
