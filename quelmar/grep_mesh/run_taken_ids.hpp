#pragma once

// The element ids whose graphics records a run of frames has taken, for the
// graphics selection that takes an element's first copy in a run only. A
// node-based set allocated a node for every graphics record and freed them
// all at the run's end: on a project of 330,000 elements, most of the
// selection's time and a release per record besides. Here ids lie in one
// open table of words.

#include <cstdint>
#include <unordered_set>

#include "quelmar/base/word_map.hpp"

namespace quelmar {

class RunTakenIds {
 public:
  // True when `id` was not taken yet in the run; it is taken now.
  bool take(std::int64_t id) {
    // Ids that cannot be a word of the table are kept apart.
    if (!fits_word32_key(id)) return wide_.insert(id).second;
    return ids_.try_emplace(static_cast<std::uint32_t>(id)).second;
  }
  bool empty() const { return ids_.empty() && wide_.empty(); }
  // A new run takes every id again.
  void clear() {
    ids_ = {};
    wide_.clear();
  }

 private:
  WordMap<bool, std::uint32_t> ids_;
  std::unordered_set<std::int64_t> wide_;
};

}  // namespace quelmar
