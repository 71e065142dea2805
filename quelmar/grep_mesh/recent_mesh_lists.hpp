#pragma once

// The normals and the indices of the last meshes a thread kept, for the
// next mesh it keeps to share where its lists are the same bit for bit
// (same_bits.hpp): walls of one type and the copies of one element mesh
// to the same normals and indices, and each build allocated and wrote out
// lists of its own in fresh memory (with its positions, a fifth of a large
// open's page faults) for the finish to share them again
// (share_alike_mesh_lists) and let most of them go. Which lists a mesh shares changes nothing it
// draws or writes: a shared list is copied on its first write (SharedList).
//
// Bounds: kRecentMeshLists lists of each kind, none of more than
// kMostRecentListItems items, so that one holds at most 128 KB of lists,
// nearly all of them held by the builds that kept them anyway. One a
// thread, for as long as a batch of records (record_passes.cpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "quelmar/base/shared_list.hpp"

namespace quelmar {

inline constexpr std::size_t kRecentMeshLists = 8;
// A wall's lists are a few hundred items; a list longer than the room a
// thread keeps for its meshes (graphics_walk.cpp) is seldom repeated.
inline constexpr std::size_t kMostRecentListItems = std::size_t{1} << 11;

template <class T>
class RecentLists {
 public:
  // `items` as a list of exactly their size: a recent list of the same bits
  // when there is one, else a new list, remembered in place of the oldest.
  // No items, no block.
  SharedList<T> shared_or_copied(std::span<const T> items);
  // `list` itself, already of its size, or a recent list of the same bits
  // in its place (the list then let go); remembered as the copies are.
  SharedList<T> shared_or_kept(SharedList<T> list);

 private:
  // The recent list of these items' bits, if any: told by their size, then
  // their bytes, which differ early between most lists of one size (a hash
  // of every list was most of what a miss cost).
  const SharedList<T>* find(std::span<const T> items) const;
  void remember(const SharedList<T>& list);

  std::array<SharedList<T>, kRecentMeshLists> known_{};
  std::size_t oldest_ = 0;
};

extern template class RecentLists<float>;
extern template class RecentLists<std::uint32_t>;

struct RecentMeshLists {
  RecentLists<float> normals;
  RecentLists<std::uint32_t> indices;
};

}  // namespace quelmar
