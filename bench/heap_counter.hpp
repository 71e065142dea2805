#pragma once

// The heap a job holds at its peak, counted by the program's own operator
// new and delete while a count runs. The benchmarks that link this run with
// the editor's allocator (oneTBB's in place of malloc), whose heap glibc's
// counts do not see; these counts see every C++ allocation whatever the
// allocator underneath, and nothing of what C libraries allocate with
// malloc themselves (a stream inflater's window, some tens of KB).

#include <cstdint>
#include <functional>

namespace bench_heap {

// The most bytes `work` held at once above what was held when it started,
// by the allocator's usable size of each block. Not for two counts at once.
std::uint64_t peak_during(const std::function<void()>& work);

}  // namespace bench_heap
