#include "src/export/mesh_obj/obj_writer.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/base/check.hpp"
#include "quelmar/base/units.hpp"
#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "src/export/mesh_walk/placement.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/wall_joints/solid_layers/wall_layer_solids.hpp"

namespace dorvek {

namespace {

using quelmar::kMillimetresPerFoot;
constexpr std::uint64_t kLeftOut = 0;  // OBJ numbers vertices from 1

void append_two_decimals(std::string& out, double value) {
  char buffer[400];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  QUELMAR_CHECK(error == std::errc(), "a finite double fits 400 characters");
  out.append(buffer, end);
}

}  // namespace

std::vector<std::uint8_t> write_obj(const Model& model) {
  MeshLeftOut left_out;
  return write_obj(model, left_out);
}

std::vector<std::uint8_t> write_obj(const Model& model, MeshLeftOut& left_out) {
  std::string out = "# DORVEK\n";
  std::uint64_t base = 1;
  const auto write_mesh = [&](const quelmar::GeometryMesh* mesh, const std::array<double, 12>& t) {
    if (!mesh) return;
    const std::size_t vertices = mesh->positions.size() / 3;
    // OBJ has no text for NaN or infinity: such a vertex is left out, the
    // later ones move up, and a face that uses it goes with it.
    std::vector<std::uint64_t> number(vertices, kLeftOut);
    std::uint64_t written = 0;
    for (std::size_t v = 0; v < vertices; ++v) {
      std::array<double, 3> world = place_point(
          t, mesh->positions[3 * v], mesh->positions[3 * v + 1], mesh->positions[3 * v + 2]);
      for (double& coordinate : world) coordinate *= kMillimetresPerFoot;
      if (!std::isfinite(world[0]) || !std::isfinite(world[1]) || !std::isfinite(world[2])) {
        continue;
      }
      number[v] = base + written++;
      out += 'v';
      for (const double coordinate : world) {
        out += ' ';
        append_two_decimals(out, coordinate);
      }
      out += '\n';
    }
    const bool mirrored = placement_mirrors(t);
    const std::size_t corners = mesh->indices.size() / 3 * 3;
    for (std::size_t i = 0; i < corners; i += 3) {
      std::uint64_t face[3];
      bool inside = true, finite = true;
      for (int k = 0; k < 3; ++k) {
        // An index past the mesh's vertices would point into the next
        // mesh's vertices or past the file's last one: the face is skipped.
        const std::uint32_t index = mesh->indices[i + static_cast<std::size_t>(k)];
        inside = inside && index < vertices;
        face[k] = index < vertices ? number[index] : kLeftOut;
        finite = finite && face[k] != kLeftOut;
      }
      if (!inside) {
        ++left_out.outside_mesh;
        continue;
      }
      if (!finite) {
        ++left_out.non_finite;
        continue;
      }
      if (mirrored) std::swap(face[1], face[2]);
      out += "f " + std::to_string(face[0]) + ' ' + std::to_string(face[1]) + ' ' +
             std::to_string(face[2]) + '\n';
    }
    base += written;
  };
  const WallSolids joined = build_wall_layer_solids(model, {});
  for (const auto& [id, element] : model.elements) {
    out += "g ";
    for (char c : category_label_for_ifc_class(element.ifc)) out.push_back(c == ' ' ? '_' : c);
    out += '_';
    out += std::to_string(id);
    out += '\n';
    // A wall a join changed is written as its joined solid: its stored box
    // would run through the walls it meets.
    if (const auto solid = joined.find(id); solid != joined.end()) {
      quelmar::GeometryMesh drawn;
      drawn.positions = solid->second.positions;
      drawn.indices = solid->second.indices;
      const auto& o = solid->second.translation;
      write_mesh(&drawn, {1, 0, 0, 0, 1, 0, 0, 0, 1, o[0], o[1], o[2]});
      continue;
    }
    for (const MeshPlacement& part : element.parts)
      write_mesh(model.mesh(part.mesh_index), part.transform);
  }
  return std::vector<std::uint8_t>(out.begin(), out.end());
}

}  // namespace dorvek
