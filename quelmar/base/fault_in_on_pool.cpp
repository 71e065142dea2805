#include "quelmar/base/fault_in_on_pool.hpp"

#include <algorithm>
#include <cstdint>

#include <oneapi/tbb/parallel_for.h>
#include <sys/mman.h>

namespace quelmar {

void fault_in_on_pool(void* data, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  // Two pieces at least, so that the pool shares them. A block in pages the
  // heap backed already costs a walk of its page table, no faults. (From
  // 32 MiB only, the lists of some megabytes that the conversion makes on
  // one thread, several of them one after another, faulted in there.)
  constexpr std::size_t from = std::size_t{4} << 20;
  // A piece per call: large enough that the calls cost nothing beside the
  // clearing, small enough that eight threads share a list of 100 MB.
  constexpr std::uintptr_t piece = std::uintptr_t{2} << 20;
  constexpr std::uintptr_t page = 4096;
  if (data == nullptr || bytes < from) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) / page * page;
  if (end <= begin) return;
  const std::uintptr_t pieces = (end - begin + piece - 1) / piece;
  tbb::parallel_for(std::uintptr_t{0}, pieces, [&](std::uintptr_t k) {
    const std::uintptr_t at = begin + k * piece;
    // Only a request: a piece the kernel declines faults in when written.
    (void)::madvise(reinterpret_cast<void*>(at), std::min(piece, end - at), MADV_POPULATE_WRITE);
  });
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace quelmar
