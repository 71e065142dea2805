#include "src/export/mesh_obj/obj_writer.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"

namespace dorvek {

namespace {

constexpr double kMillimetresPerFoot = 304.8;

void append_two_decimals(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  char buffer[400];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  if (error == std::errc()) out.append(buffer, end);
}

// A placement whose axes form a left-handed frame mirrors the mesh; its
// triangles are written the other way round so their faces stay outward.
bool is_mirrored(const std::array<double, 12>& t) {
  const double det = t[0] * (t[4] * t[8] - t[5] * t[7]) - t[1] * (t[3] * t[8] - t[5] * t[6]) +
                     t[2] * (t[3] * t[7] - t[4] * t[6]);
  return det < 0;
}

}  // namespace

std::vector<std::uint8_t> write_obj(const Model& model) {
  std::string out = "# DORVEK\n";
  std::uint64_t base = 1;
  for (const auto& [id, element] : model.elements) {
    out += "g ";
    for (char c : category_label_for_ifc_class(element.ifc)) out.push_back(c == ' ' ? '_' : c);
    out += '_';
    out += std::to_string(id);
    out += '\n';
    for (const MeshPlacement& part : element.parts) {
      const quelmar::GeometryMesh* mesh = model.mesh(part.mesh_index);
      if (!mesh) continue;
      const std::array<double, 12>& t = part.transform;
      const std::size_t vertices = mesh->positions.size() / 3;
      for (std::size_t v = 0; v < vertices; ++v) {
        const double x = mesh->positions[3 * v];
        const double y = mesh->positions[3 * v + 1];
        const double z = mesh->positions[3 * v + 2];
        out += 'v';
        for (int axis = 0; axis < 3; ++axis) {
          const double world = x * t[axis] + y * t[3 + axis] + z * t[6 + axis] + t[9 + axis];
          out += ' ';
          append_two_decimals(out, world * kMillimetresPerFoot);
        }
        out += '\n';
      }
      const bool mirrored = is_mirrored(t);
      const std::size_t corners = mesh->indices.size() / 3 * 3;
      for (std::size_t i = 0; i < corners; i += 3) {
        const std::uint64_t a = mesh->indices[i] + base;
        const std::uint64_t b = mesh->indices[i + 1] + base;
        const std::uint64_t c = mesh->indices[i + 2] + base;
        out += "f " + std::to_string(a) + ' ' + std::to_string(mirrored ? c : b) + ' ' +
               std::to_string(mirrored ? b : c) + '\n';
      }
      base += vertices;
    }
  }
  return std::vector<std::uint8_t>(out.begin(), out.end());
}

}  // namespace dorvek
