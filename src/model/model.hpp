#pragma once

// The editor model as far as the record readers below the model build use it:
// the document catalog (meshes, element types), the elements with their mesh
// placements, and the name lookups. The model build fills it.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace dorvek {

// One triangle mesh of the catalog, as the geometry extraction hands it over.
struct Mesh {
  std::vector<float> vertices;         // x, y, z per vertex
  std::vector<std::uint32_t> indices;  // three corners per triangle
};

// An element's use of one catalog mesh: the affine transform is four columns
// of three values (X axis, Y axis, Z axis, translation).
struct MeshPlacement {
  std::uint32_t mesh_index = 0;
  std::array<double, 12> transform{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
};

struct Element {
  std::int64_t id = 0;
  std::vector<MeshPlacement> parts;
};

struct DocumentCatalog {
  std::unordered_map<std::int64_t, std::int64_t> element_types;  // element id -> type id
  // Instances the family instance catalogue lists besides the typed ones.
  std::unordered_set<std::int64_t> catalogued_instances;
  std::vector<Mesh> meshes;
};

struct Model {
  DocumentCatalog catalog;
  // The first-known-element lookups try `elements`, then `extra_elements`.
  std::map<std::int64_t, Element> elements;
  std::map<std::int64_t, Element> extra_elements;
  // Names of elements, levels, types and phases, by id.
  std::unordered_map<std::int64_t, std::string> names;
  // Bytes of the Revit file the model is based on.
  std::vector<std::uint8_t> baseline_rvt_bytes;

  std::optional<std::string> name_of(std::int64_t id) const {
    const auto it = names.find(id);
    if (it == names.end()) return std::nullopt;
    return it->second;
  }

  std::optional<std::string> type_name_of(std::int64_t element_id) const {
    const auto it = catalog.element_types.find(element_id);
    if (it == catalog.element_types.end()) return std::nullopt;
    return name_of(it->second);
  }
};

}  // namespace dorvek
