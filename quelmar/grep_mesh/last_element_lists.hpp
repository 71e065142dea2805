#pragma once

// The parameters and references of the element each thread of a pass read
// last, which the next element's are compared with: the copies of one
// element follow one another, and where their lists are the same the first
// one's is taken again instead of a list made only to be dropped for it
// when the lists alike are shared. Held by the pass, so that they go when
// it ends: kept by each thread instead, they stayed alive until the thread
// read another element, long after the walk.

#include <oneapi/tbb/enumerable_thread_specific.h>

#include "quelmar/access/param_list.hpp"
#include "quelmar/grep_mesh/element_info.hpp"

namespace quelmar {

struct LastElementLists {
  struct Lists {
    ElementRefs refs;
    ParamList params;
  };
  // Each thread's found through a key of the thread's own, asked once for
  // every element: the thread's id looked up in a table was a tenth of
  // what a small element's information cost.
  tbb::enumerable_thread_specific<Lists, tbb::cache_aligned_allocator<Lists>,
                                  tbb::ets_key_per_instance>
      by_thread;
};

}  // namespace quelmar
