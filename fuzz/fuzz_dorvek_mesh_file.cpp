// The STL, OBJ, GLB and glTF readers on whatever bytes a picked file holds,
// the first byte choosing the reader: they must never read out of bounds or loop
// without end, refuse with a reason, and keep only finite triangles within
// the import's bound.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "src/model/mesh_import/mesh_file_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dorvek;
  if (size == 0) return 0;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  static constexpr const char* kFormats[] = {"stl", "obj", "glb", "gltf"};
  const auto mesh = read_mesh_file(bytes, kFormats[data[0] & 3]);
  if (!mesh) {
    if (mesh.error().empty()) std::abort();
    return 0;
  }
  if (mesh->triangles_mm.empty() || mesh->triangles_mm.size() > kMaxImportedMeshTriangles)
    std::abort();
  for (const IfcTriangle& t : mesh->triangles_mm)
    for (const IfcVec3& p : t)
      for (double c : p)
        if (!std::isfinite(c)) std::abort();
  return 0;
}
