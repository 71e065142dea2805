#pragma once

// The heap a program's jobs hold, counted by the program's own operator new
// and delete while counting is on: each block by the allocator's usable
// size. The blocks come from the program heap the editor's operator new
// uses (src/program_heap/program_heap.hpp). In Release builds every
// benchmark that links this runs with the editor's allocator (oneTBB's in
// place of malloc, and a pool of it on huge pages under new), whose heap
// glibc's counts do not see; these counts see every C++ allocation
// whatever the allocator underneath, and nothing of what C libraries
// allocate with malloc themselves (a stream inflater's window, some tens of
// KB). A sized delete counts its block by the size it is told, which must
// be the size new was asked for (as the language requires): told another,
// it counts off another size class's bytes and the live count drifts.

#include <cstdint>
#include <functional>

namespace bench_heap {

// Counting on for the rest of the process, for a program that follows its
// heap throughout (called first thing, so that the count sees what is freed).
void count_from_now();
// The bytes counted live now, and the most since the last `reset_peak`
// (which makes it the live bytes).
std::int64_t live_bytes();
std::int64_t peak_bytes();
void reset_peak();

// Counting off while it lives, for work timed without the count's cost
// (each counted allocation writes one count all threads share). What the
// work allocates must be released before counting resumes: a block
// released while counting that was not counted lowers the count.
class Uncounted {
 public:
  Uncounted();
  ~Uncounted();
  Uncounted(const Uncounted&) = delete;
  Uncounted& operator=(const Uncounted&) = delete;

 private:
  bool was_counting_;
};

// The most bytes `work` held at once above what was held when it started,
// counting on while it runs. Not for two counts at once.
std::uint64_t peak_during(const std::function<void()>& work);

}  // namespace bench_heap
