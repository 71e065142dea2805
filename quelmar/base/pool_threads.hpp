#pragma once

// The threads the work-stealing pool may use here: the arena's size, cut to
// the process's limit (a caller that limits the pool with a global control
// leaves the arena its machine-wide size). Windows and batches sized by it
// hold as much memory as the threads can use, not as the machine has cores.

#include <algorithm>
#include <cstddef>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

namespace quelmar {

inline std::size_t pool_threads() {
  const auto arena = static_cast<std::size_t>(std::max(tbb::this_task_arena::max_concurrency(), 1));
  const std::size_t allowed =
      tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
  return std::max<std::size_t>(std::min(arena, allowed), 1);
}

}  // namespace quelmar
