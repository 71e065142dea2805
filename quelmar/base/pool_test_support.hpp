#pragma once

// Tests of work split on the pool run it on a pool of the threads they name,
// whatever cores the process is given: an arena alone is cut to the
// process's limit (`pool_threads`), which is one thread under an affinity of
// one core, and the split a test asks for is then never taken.

#include <cstddef>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

namespace quelmar::testing {

// Runs `work` in an arena of `threads` threads that `pool_threads` reports
// as `threads`, more than the cores given if need be.
template <class Work>
void run_on_pool_of(int threads, Work&& work) {
  const tbb::global_control allowed(tbb::global_control::max_allowed_parallelism,
                                    static_cast<std::size_t>(threads));
  tbb::task_arena(threads).execute(work);
}

}  // namespace quelmar::testing
