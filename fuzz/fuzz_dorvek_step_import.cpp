// The whole IFC import reader on whatever bytes a file holds: it must never
// read out of bounds, recurse or loop without limit, or hand back an element
// that breaks what the model relies on (geometry or a wall, finite numbers
// in every triangle it keeps, elements in ascending entity order).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "src/model/ifc_import/ifc_item_geometry.hpp"
#include "src/model/ifc_import/ifc_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dorvek;
  const auto result = read_ifc_step(std::span<const std::uint8_t>(data, size));
  if (!result) {
    if (result.error().empty()) std::abort();
    return 0;
  }
  if (result->elements.empty()) std::abort();
  // Strictly ascending; #0 is an id like any other.
  std::optional<std::uint32_t> previous;
  for (const IfcImportElement& e : result->elements) {
    if (previous && e.entity_id <= *previous) std::abort();
    previous = e.entity_id;
    if (e.triangles.empty() && !e.wall) std::abort();
    if (e.triangles.size() > kMaxIfcElementTriangles) std::abort();
    for (const IfcTriangle& t : e.triangles)
      for (const IfcVec3& p : t)
        for (double c : p)
          if (!std::isfinite(c)) std::abort();
  }
  return 0;
}
