#pragma once

// One element's geometry gathered for writing it into a Revit file as a
// mesh DirectShape (the save, the coordination copy): every part's mesh
// placed in world coordinates (feet) into one vertex list with 32-bit
// triangle indices, the native level it stands on, its single material when
// every part shares one, and its built-in category.
//
// Each part's indices must address its own mesh: an index past that mesh's
// vertices would silently take the next part's vertices into the file, so
// it is refused as a damaged mesh.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

struct NativeMesh {
  std::optional<ElementId> level;  // a native level (0 and above)
  std::optional<std::int64_t> material;
  std::string name;
  std::vector<std::pair<std::int64_t, ParamValue>> params;
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<std::uint32_t, 3>> triangles;
  std::int64_t category = 0;
};

// The refusals, translated: "Отсутствует геометрия элемента", "Слишком много
// вершин", "Слишком большой индекс вершины", "Повреждена сетка элемента {0}.",
// "У элемента отсутствует рабочий уровень DOR.VEK.", "Для нативной геометрии
// требуется опорный уровень Revit."; the geometry is checked before the level.
[[nodiscard]] std::expected<NativeMesh, std::string> native_mesh_for_element(
    const Model& model, const Element& element);

// The material every part of the element shows, when it is one material the
// catalogue has a colour for; none otherwise (authored elements carry their
// own ids as materials, so they never have one).
std::optional<std::int64_t> element_single_material(const Model& model,
                                                    std::span<const MeshPlacement> parts);

// Why a new authored element on the level at `level_index` could not be
// written into the model's Revit file, asked when the element is made so
// that the save never refuses what the user was allowed to draw: a release
// whose files take no DirectShapes, or a working level with no Revit level
// at its height. The refusal text, translated; none when it can be written
// (or the model was not read from a Revit file of a known release).
std::optional<std::string> authored_addition_refusal(const Model& model, std::size_t level_index);

}  // namespace dorvek
