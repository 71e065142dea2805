/*
 * Turns an element's placed meshes into one vertex and triangle list in world coordinates, with
 * the level, material and category that go with it. `native_mesh_for_element` first lets
 * `mesh_refusal` walk the parts without allocating the output, and the gathering loop relies on
 * what that walk has proved. `authored_addition_refusal` answers earlier, when an element is
 * drawn, and searches for a Revit level in the same way as the gathering does.
 */
#include "src/model/native_mesh.hpp"

#include <limits>

#include "quelmar/direct_shape/create.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/model_levels.hpp"

namespace dorvek {
namespace {

// About 15 mm. Drawing and saving must use the same value, or a level accepted when the element is
// drawn could be refused at the save.
constexpr double kReferenceLevelTolerance = 0.05;  // feet

std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(tr(text)));
}

// The determinant of the 3x3 part, whose columns are t[0..2], t[3..5] and t[6..8]; the shift in
// t[9..11] has no influence. A negative value means that the placement mirrors.
double determinant(const std::array<double, 12>& t) {
  return t[0] * (t[4] * t[8] - t[5] * t[7]) - t[3] * (t[1] * t[8] - t[2] * t[7]) +
         t[6] * (t[1] * t[5] - t[2] * t[4]);
}

// The first refusal gathering the element's parts in order meets, without
// gathering them: a missing mesh, too many vertices before a part, an index
// past its own mesh's vertices or one that no longer fits 32 bits.
std::optional<std::string> mesh_refusal(const Model& model, const Element& element) {
  // Part indices are compared with this count before the mesh is asked for, so an index past the
  // end ends as a missing mesh.
  const std::uint64_t meshes = catalog_mesh_count(model);
  std::uint64_t base = 0;
  for (const MeshPlacement& part : element.parts) {
    const quelmar::GeometryMesh* mesh =
        part.mesh_index < meshes ? model.mesh(part.mesh_index) : nullptr;
    if (mesh == nullptr) return std::string(tr("Отсутствует геометрия элемента"));
    // `base` has 64 bits, so the sums here do not wrap at 2^32. With a base of 4294967290, index 5
    // gives 4294967295 and still fits, while index 6 is refused below.
    if (base >= (std::uint64_t{1} << 32)) return std::string(tr("Слишком много вершин"));
    const std::size_t count = mesh->positions.size() / 3;
    // Must step like the gathering loop. Of 7 indices both take two triangles and pass over the
    // seventh, which is neither checked nor written.
    for (std::size_t i = 0; i + 2 < mesh->indices.size(); i += 3)
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t index = mesh->indices[i + k];
        // Compared with the part's own vertex count, before the offset is added: once shifted, a
        // bad index could look like a valid one of the next part.
        if (index >= count) return tr_format("Повреждена сетка элемента {0}.", element.id);
        if (base + index > std::numeric_limits<std::uint32_t>::max())
          return std::string(tr("Слишком большой индекс вершины"));
      }
    base += count;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> element_single_material(const Model& model,
                                                    std::span<const MeshPlacement> parts) {
  if (!model.catalog.geometry) return std::nullopt;
  const auto& colours = model.catalog.geometry->materials;
  std::optional<std::int64_t> key;
  for (const MeshPlacement& part : parts) {
    const quelmar::GeometryMesh* mesh = model.mesh(part.mesh_index);
    // A part without a mesh or without material runs has no say; if no part has a run, the result
    // is none.
    if (mesh == nullptr || mesh->material_runs.empty()) continue;
    for (const quelmar::MaterialRun& run : mesh->material_runs) {
      if (!key) {
        key = run.material_id;
        // The colour is looked up for the first run alone, since later runs must have the same id
        // to get through.
        if (*key <= 0 || !colours.contains(*key)) return std::nullopt;
      } else if (run.material_id != *key) {
        return std::nullopt;
      }
    }
  }
  return key;
}

std::optional<std::string> authored_addition_refusal(const Model& model, std::size_t level_index) {
  const auto refused = [](const std::string& reason) {
    return tr_format("Изменение не удастся записать в файл Revit: {0}", reason);
  };
  // A model without a known release skips this test and goes on to the level.
  if (model.rvt_version && (*model.rvt_version < quelmar::kFirstDirectShapeRelease ||
                            *model.rvt_version > quelmar::kLastDirectShapeRelease))
    return refused(tr_format("новые элементы записываются в файлы Revit {0}–{1}, а это Revit {2}.",
                             quelmar::kFirstDirectShapeRelease, quelmar::kLastDirectShapeRelease,
                             *model.rvt_version));
  // Negative ids mark working levels, which need a Revit level near their height. An index past
  // the list, or a model without baseline bytes, is not refused here.
  if (level_index < model.levels.size() && model.levels[level_index].id < 0 &&
      !model.baseline_bytes().empty() &&
      native_level_for_elevation(model.levels, model.levels[level_index].elevation,
                                 kReferenceLevelTolerance) == nullptr)
    return refused(std::string(tr("Для нативной геометрии требуется опорный уровень Revit.")));
  return std::nullopt;
}

std::expected<NativeMesh, std::string> native_mesh_for_element(const Model& model,
                                                               const Element& element) {
  // Everything that can refuse is checked before anything is gathered: an
  // element whose parts place a large mesh many times over would otherwise
  // fill memory with billions of vertices before the count refuses it.
  if (auto refused = mesh_refusal(model, element)) return std::unexpected(std::move(*refused));
  NativeMesh out;
  for (const MeshPlacement& part : element.parts) {
    // Each part's mesh is there and its indices fit (`mesh_refusal`).
    const quelmar::GeometryMesh* mesh = model.mesh(part.mesh_index);
    // The vertices gathered so far. After a first part of 4 vertices, index 2 of the second part
    // becomes 4 + 2 = 6.
    const std::uint64_t base = out.positions.size();
    const std::size_t count = mesh->positions.size() / 3;
    const auto& t = part.transform;
    out.positions.reserve(out.positions.size() + count);
    for (std::size_t v = 0; v < count; ++v) {
      const double x = mesh->positions[3 * v], y = mesh->positions[3 * v + 1],
                   z = mesh->positions[3 * v + 2];
      // Computed in double and narrowed to float once the shift is added.
      out.positions.push_back({static_cast<float>(t[0] * x + t[3] * y + t[6] * z + t[9]),
                               static_cast<float>(t[1] * x + t[4] * y + t[7] * z + t[10]),
                               static_cast<float>(t[2] * x + t[5] * y + t[8] * z + t[11])});
    }
    // Mirroring turns a triangle's winding round, so two corners are swapped below to keep its
    // front side in front.
    const bool mirrored = determinant(t) < 0;
    for (std::size_t i = 0; i + 2 < mesh->indices.size(); i += 3) {
      std::array<std::uint32_t, 3> triangle{};
      for (int k = 0; k < 3; ++k) {
        triangle[k] = static_cast<std::uint32_t>(base + mesh->indices[i + k]);
      }
      if (mirrored) std::swap(triangle[1], triangle[2]);
      out.triangles.push_back(triangle);
    }
  }
  if (element.level) {
    // A native level is taken over by its id without a lookup; a working level is replaced by the
    // Revit level near its elevation. An element without a level leaves `out.level` empty.
    if (*element.level >= 0) {
      out.level = *element.level;
    } else {
      const Level* working = nullptr;
      for (const Level& level : model.levels)
        if (level.id == *element.level) working = &level;
      if (working == nullptr) return refuse("У элемента отсутствует рабочий уровень DOR.VEK.");
      const Level* native =
          native_level_for_elevation(model.levels, working->elevation, kReferenceLevelTolerance);
      if (native == nullptr)
        return refuse("Для нативной геометрии требуется опорный уровень Revit.");
      out.level = native->id;
    }
  }
  out.material = element_single_material(model, element.parts);
  out.name = element.name;
  out.params = element.params;
  out.category = ifc_class_to_category(element.ifc);
  return out;
}

}  // namespace dorvek
