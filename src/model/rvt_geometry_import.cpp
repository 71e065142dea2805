// The triangle geometry of another Revit file's model brought into the open
// model as authored mesh elements (Model::import_rvt_geometry): one element
// per source element with triangles, with its class, name, mark, comments,
// colour and world position, on the open model's level of the same
// elevation; one undo step for all of them.
//
// Everything that can refuse is done first, on copies: a damaged source, or
// one without triangles, leaves the open model exactly as it was.

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/mesh_builder.hpp"
#include "src/model/model.hpp"
#include "src/model/model_levels.hpp"
#include "src/model/native_mesh.hpp"

namespace dorvek {
namespace {

constexpr std::int64_t kMarkParam = -1001203;      // ALL_MODEL_MARK
constexpr std::int64_t kCommentsParam = -1010106;  // ALL_MODEL_INSTANCE_COMMENTS
// An element stands on the source level at or just below its lowest point.
constexpr double kSourceLevelTolerance = 0.01;  // feet
// The open model's level a source level becomes: the same elevation.
constexpr double kSameElevation = 0.001;  // feet
// Revit's default shading of an element without a material colour.
constexpr std::array<std::uint8_t, 4> kDefaultColour{185, 191, 196, 255};

// One source element made ready, before the open model is touched.
struct Prepared {
  const Element* source = nullptr;
  BuiltMesh built;
  std::optional<std::size_t> level_index;
  std::array<std::uint8_t, 4> colour = kDefaultColour;
  std::vector<std::pair<std::int64_t, ParamValue>> params;
};

std::array<float, 3> unit_or_up(const std::array<float, 3>& v) {
  const float inverse = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!std::isfinite(inverse) || !(inverse > 0)) return {0, 0, 1};
  return {v[0] * inverse, v[1] * inverse, v[2] * inverse};
}

// Per-vertex normals, the sum of the faces around each vertex; the
// refusal text for an index past the vertices or a face that is no number.
std::expected<std::vector<float>, std::string> vertex_normals(const NativeMesh& mesh,
                                                              ElementId source) {
  std::vector<std::array<float, 3>> sums(mesh.positions.size(), {0, 0, 0});
  const std::size_t count = mesh.positions.size();
  for (const auto& [a, b, c] : mesh.triangles) {
    if (a >= count || b >= count || c >= count)
      return std::unexpected(tr_format("Повреждена сетка элемента {0}.", source));
    const auto& pa = mesh.positions[a];
    const auto& pb = mesh.positions[b];
    const auto& pc = mesh.positions[c];
    const std::array<float, 3> u{pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
    const std::array<float, 3> v{pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
    const std::array<float, 3> n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                 u[0] * v[1] - u[1] * v[0]};
    if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2]))
      return std::unexpected(tr_format("Некорректные координаты элемента {0}.", source));
    for (const std::uint32_t corner : {a, b, c})
      for (int k = 0; k < 3; ++k) sums[corner][k] += n[k];
  }
  std::vector<float> out;
  out.reserve(count * 3);
  for (const auto& sum : sums) {
    const auto unit = unit_or_up(sum);
    out.insert(out.end(), unit.begin(), unit.end());
  }
  return out;
}

// The source level the element stands on: its own when the source lists it,
// else the one at its lowest point, else the first; none without levels.
const Level* source_level(const Model& source, const Element& element) {
  if (element.level)
    for (const Level& level : source.levels)
      if (level.id == *element.level) return &level;
  if (const Level* at =
          native_level_for_elevation(source.levels, element.lo[2], kSourceLevelTolerance))
    return at;
  return source.levels.empty() ? nullptr : &source.levels.front();
}

std::optional<std::size_t> target_level(const Model& target, const Level* level) {
  if (level == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < target.levels.size(); ++i)
    if (std::abs(target.levels[i].elevation - level->elevation) < kSameElevation) return i;
  return std::nullopt;
}

// The colour of the first part whose mesh shows a material the source's
// catalogue has a colour for.
std::array<std::uint8_t, 4> element_colour(const Model& source, const Element& element) {
  if (!source.catalog.geometry) return kDefaultColour;
  const auto& colours = source.catalog.geometry->materials;
  for (const MeshPlacement& part : element.parts) {
    const quelmar::GeometryMesh* mesh = source.mesh(part.mesh_index);
    if (mesh == nullptr || mesh->material_runs.empty()) continue;
    if (const auto it = colours.find(mesh->material_runs.front().material_id); it != colours.end())
      return it->second;
  }
  return kDefaultColour;
}

std::expected<std::vector<Prepared>, std::string> prepare(const Model& target,
                                                          const Model& source) {
  std::vector<Prepared> out;
  for (const auto& [id, element] : source.elements) {
    if (element.parts.empty()) continue;
    auto native = native_mesh_for_element(source, element);
    if (!native) return std::unexpected(std::move(native.error()));
    if (native->triangles.empty()) continue;
    auto normals = vertex_normals(*native, id);
    if (!normals) return std::unexpected(std::move(normals.error()));
    Prepared p;
    p.source = &element;
    p.level_index = target_level(target, source_level(source, element));
    p.colour = element_colour(source, element);
    MeshBuilder builder;
    builder.positions.reserve(native->positions.size() * 3);
    for (const auto& v : native->positions)
      builder.positions.insert(builder.positions.end(), v.begin(), v.end());
    builder.indices.reserve(native->triangles.size() * 3);
    for (const auto& t : native->triangles)
      builder.indices.insert(builder.indices.end(), t.begin(), t.end());
    builder.normals = std::move(*normals);
    p.built = mesh_from_buffers(std::move(builder));
    for (auto& [param, value] : native->params)
      if ((param == kMarkParam || param == kCommentsParam) &&
          std::holds_alternative<ParamValue::Text>(value.value))
        p.params.emplace_back(param, std::move(value));
    out.push_back(std::move(p));
  }
  if (out.empty())
    return std::unexpected(std::string(tr("В выбранном RVT нет треугольной геометрии.")));
  return out;
}

}  // namespace

std::expected<std::size_t, std::string> Model::import_rvt_geometry(const Model& source) {
  auto prepared = prepare(*this, source);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  std::vector<ElementId> added;
  added.reserve(prepared->size());
  for (Prepared& p : *prepared) {
    const MeshBox& box = p.built.box;
    // The centre of the box: the element turns and scales about its middle.
    const std::array<double, 4> insertion{(double{box[0]} + box[3]) / 2.0,
                                          (double{box[1]} + box[4]) / 2.0,
                                          (double{box[2]} + box[5]) / 2.0, 0};
    const ElementId id =
        add_custom_element(p.source->ifc, p.source->name, p.level_index.value_or(levels.size()),
                           std::move(p.built.mesh), box, p.colour, insertion);
    Element& authored = custom_elements.back().element;
    authored.params = std::move(p.params);
    elements.insert_or_assign(id, authored);
    added.push_back(id);
  }
  coalesce_addition_steps(added, std::nullopt);
  return added.size();
}

}  // namespace dorvek
