#include "quelmar/grep_mesh/alike_mesh_lists.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "quelmar/base/alike_lists.hpp"

namespace quelmar {
namespace {

// A float by its bits: 0.0 and -0.0 apart, a NaN the same as its very bits.
struct FloatItem {
  static bool same(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
  }
  static std::uint64_t hash(float a) { return std::bit_cast<std::uint32_t>(a); }
};

struct IndexItem {
  static bool same(std::uint32_t a, std::uint32_t b) { return a == b; }
  static std::uint64_t hash(std::uint32_t a) { return a; }
};

using AlikeNormals = AlikeLists<float, FloatItem>;
using AlikeIndices = AlikeLists<std::uint32_t, IndexItem>;

// A list's hash taken two items at a time: the lists are the bulk of a
// mesh, and AlikeLists' own hash takes them one by one.
template <class T>
std::size_t list_key(const SharedList<T>& list) {
  static_assert(sizeof(T) == 4);
  const auto* bytes = reinterpret_cast<const unsigned char*>(list.data());
  const std::size_t n = list.size();
  std::uint64_t h = n * 0x9e3779b97f4a7c15ULL;
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    std::uint64_t word;
    std::memcpy(&word, bytes + 4 * i, 8);
    h = (h ^ word) * 0x9e3779b97f4a7c15ULL;
    h ^= h >> 32;
  }
  if (i < n) {
    std::uint32_t last;
    std::memcpy(&last, bytes + 4 * i, 4);
    h = (h ^ last) * 0x9e3779b97f4a7c15ULL;
  }
  return static_cast<std::size_t>(h ^ (h >> 29));
}

}  // namespace

void share_alike_mesh_lists(std::span<GeometryMesh> meshes) {
  struct Keys {
    std::size_t normals = 0, indices = 0;
  };
  std::vector<Keys> keys(meshes.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, meshes.size(), 256),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t i = range.begin(); i != range.end(); ++i)
                        keys[i] = {list_key(meshes[i].normals), list_key(meshes[i].indices)};
                    });
  AlikeNormals normals;
  AlikeIndices indices;
  for (std::size_t i = 0; i < meshes.size(); ++i) {
    meshes[i].normals = normals.shared(std::move(meshes[i].normals), keys[i].normals);
    meshes[i].indices = indices.shared(std::move(meshes[i].indices), keys[i].indices);
  }
}

}  // namespace quelmar
