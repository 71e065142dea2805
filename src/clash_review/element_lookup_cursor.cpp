#include "src/clash_review/element_lookup_cursor.hpp"

namespace dorvek {

const Element* ElementLookupCursor::find(std::int64_t id) {
  // A few steps on from the last element before giving up on closeness.
  constexpr int kSteps = 4;
  auto it = last_;
  for (int step = 0; step < kSteps && it != elements_.end() && it->first <= id; ++step, ++it) {
    if (it->first == id) {
      last_ = it;
      return &it->second;
    }
  }
  it = elements_.find(id);
  if (it == elements_.end()) return nullptr;
  last_ = it;
  return &it->second;
}

}  // namespace dorvek
