// The plan edge snapshot reader on hostile bytes, against meshes that the
// input also describes: never a read past the range or a mesh, never an
// allocation beyond what the bytes can hold, and whatever it accepts must
// describe those meshes and write back to the same bytes. The input's
// meshes also go through the edge derivation and a write-read round trip.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "src/plan_view/plan_edge_snapshot.hpp"

namespace {

using namespace dorvek;

constexpr std::size_t kMaxInput = 8 * 1024;
constexpr std::size_t kMaxMeshes = 8;
constexpr std::size_t kMaxVertices = 64;

// Head: a mesh count, then per mesh a vertex count and a triangle count;
// positions and indices are taken from the bytes that follow, cyclically.
std::vector<quelmar::GeometryMesh> meshes_from(std::span<const std::uint8_t>& in) {
  std::vector<quelmar::GeometryMesh> meshes;
  if (in.empty()) return meshes;
  const std::size_t count = in[0] % (kMaxMeshes + 1);
  in = in.subspan(1);
  for (std::size_t k = 0; k < count && in.size() >= 2; ++k) {
    const std::size_t vertices = in[0] % (kMaxVertices + 1), triangles = in[1] % 64;
    in = in.subspan(2);
    quelmar::GeometryMesh m;
    for (std::size_t v = 0; v < vertices * 3; ++v)
      m.positions.push_back(in.empty() ? 0.0f : float(in[v % in.size()] % 16) * 0.25f);
    m.normals.assign(m.positions.size(), 0.0f);
    for (std::size_t t = 0; t < triangles * 3; ++t)
      m.indices.push_back(in.empty() ? 0u
                                     : std::uint32_t(in[(t * 7) % in.size()] % (vertices + 2)));
    meshes.push_back(std::move(m));
  }
  return meshes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  std::span<const std::uint8_t> in(data, size);
  const std::vector<quelmar::GeometryMesh> meshes = meshes_from(in);

  // The rest of the input as a snapshot of those meshes.
  if (const auto cache = read_plan_edge_snapshot(meshes, in)) {
    if (cache->size() != meshes.size()) std::abort();
    for (std::size_t k = 0; k < meshes.size(); ++k)
      for (const auto& [a, b] : (*cache)[k])
        if (!(a < b && b < meshes[k].vertex_count())) std::abort();
    std::vector<std::uint8_t> again;
    const auto ok = write_plan_edge_snapshot(
        [&](std::span<const std::uint8_t> b) -> std::expected<std::size_t, std::string> {
          again.insert(again.end(), b.begin(), b.end());
          return b.size();
        },
        meshes, cache.get(), ~0ull);
    if (!ok || again.size() > in.size() ||
        std::memcmp(again.data(), in.data() + in.size() - again.size(), again.size()) != 0)
      std::abort();
  }

  // The derived edges round-trip.
  std::vector<std::uint8_t> bytes;
  const auto ok = write_plan_edge_snapshot(
      [&](std::span<const std::uint8_t> b) -> std::expected<std::size_t, std::string> {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return b.size();
      },
      meshes, nullptr, ~0ull);
  if (!ok) std::abort();
  const auto back = read_plan_edge_snapshot(meshes, bytes);
  if (!back || back->size() != meshes.size()) std::abort();
  return 0;
}
