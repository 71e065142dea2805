#pragma once

// Sameness of a mesh's lists (its normals, its indices) as the lists meshes
// alike share take it: bit for bit, the whole list at once, a float's 0.0
// and -0.0 apart, a NaN the same as its very bits, so that a shared list
// draws and writes out exactly as the mesh's own would have.

#include <cstring>
#include <span>

namespace quelmar {

// Empty lists are the same whatever their data (perhaps null, which no
// comparison of bytes may be handed).
template <class T>
bool same_bits(std::span<const T> a, std::span<const T> b) {
  return a.size() == b.size() && (a.empty() || a.data() == b.data() ||
                                  std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
}

}  // namespace quelmar
