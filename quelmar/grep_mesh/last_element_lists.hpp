#pragma once

// The parameters and references of the element each thread of a pass read
// last, which the next element's are compared with: the copies of one
// element follow one another, and where their lists are the same the first
// one's is taken again instead of a list made only to be dropped for it
// when the lists alike are shared. Held by the pass, so that they go when
// it ends: kept by each thread instead, they stayed alive until the thread
// read another element, long after the walk.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "quelmar/access/param_list.hpp"
#include "quelmar/grep_mesh/element_info.hpp"
#include "quelmar/grep_mesh/last_value_sets.hpp"
#include "quelmar/grep_mesh/root_class.hpp"

namespace quelmar {

struct ClassTable;

class LastElementLists {
 public:
  // The class of the root read last, with what the information tells of it,
  // as told over that table and wall class.
  struct RootClassSeen {
    const ClassTable* table = nullptr;  // none: no root read yet
    std::uint16_t tag = 0;
    std::optional<std::uint16_t> wall_tag;
    RootClass told;
  };
  struct Lists {
    ElementRefs refs;
    ParamList params;
    // The parameters of the element being read, as they are read: emptied
    // after each element but kept with its room for the next, where a list
    // made and dropped for every element was a large part of what reading
    // the parameters of a copy cost.
    std::vector<std::pair<std::int64_t, ParamValue>> reading;
    // The value sets `params` was read from their bytes from.
    LastValueSets value_sets;
    RootClassSeen root_class;
    // Set while an element's parameters are read into `reading`: a read
    // begun on the slot before the last one ended (one nested in it, or a
    // thread of another arena on a live thread's slot) would clear and
    // refill the first element's list under it.
    bool reading_in_use = false;
  };

  // A slot for each thread of the arena the pass runs in, made with it: a
  // few lines, where a table of threads made for each batch cost more than
  // the lists it held. Made in that arena, and asked only by its threads
  // (the pass's parallel loops run in the arena that made it).
  LastElementLists() : slots_(static_cast<std::size_t>(tbb::this_task_arena::max_concurrency())) {}

  // The calling thread's lists, by its index in the arena it runs in; none
  // for a thread in no arena, or of an index past the slots, whose
  // elements' lists are then made anew. A thread of another arena is not
  // told apart: its index is in range as well, and it would share a live
  // thread's slot, so it must not ask (oneTBB tells no arena's identity
  // cheaply enough to check it at every element).
  Lists* of_this_thread() {
    const int index = tbb::this_task_arena::current_thread_index();
    if (index < 0 || static_cast<std::size_t>(index) >= slots_.size()) return nullptr;
    return &slots_[static_cast<std::size_t>(index)].lists;
  }

 private:
  // A line each: threads write their own slots as they read.
  struct alignas(64) Slot {
    Lists lists;
  };
  std::vector<Slot> slots_;
};

}  // namespace quelmar
