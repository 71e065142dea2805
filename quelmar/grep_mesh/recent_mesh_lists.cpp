/*
 * Looks a list up by its bits among a small ring of remembered ones; on a miss the new list takes
 * the oldest slot.
 */
#include "quelmar/grep_mesh/recent_mesh_lists.hpp"

#include <vector>

#include "quelmar/grep_mesh/same_bits.hpp"

namespace quelmar {

template <class T>
const SharedList<T>* RecentLists<T>::find(std::span<const T> items) const {
  // Slots not yet filled are empty lists, so they are passed over.
  for (const SharedList<T>& known : known_)
    if (!known.empty() && same_bits<T>(known.items(), items)) return &known;
  return nullptr;
}

template <class T>
void RecentLists<T>::remember(const SharedList<T>& list) {
  known_[oldest_] = list;
  // Only misses move this on, so a hit does not make a list younger: with 8 slots, 7 is followed
  // by 0.
  oldest_ = (oldest_ + 1) % known_.size();
}

template <class T>
SharedList<T> RecentLists<T>::shared_or_copied(std::span<const T> items) {
  if (items.empty()) return {};
  if (items.size() > kMostRecentListItems) return std::vector<T>(items.begin(), items.end());
  if (const SharedList<T>* known = find(items)) return *known;
  SharedList<T> made = std::vector<T>(items.begin(), items.end());
  remember(made);
  return made;
}

template <class T>
SharedList<T> RecentLists<T>::shared_or_kept(SharedList<T> list) {
  if (list.empty() || list.size() > kMostRecentListItems) return list;
  if (const SharedList<T>* known = find(list.items())) return *known;
  remember(list);
  return list;
}

// The member templates are defined here, so another item type needs its own instantiation beside
// these.
template class RecentLists<float>;
template class RecentLists<std::uint32_t>;

}  // namespace quelmar
