#pragma once

// Backing fresh memory before one thread fills it. A list of hundreds of
// thousands of entries made on one thread took a page fault every 4 KiB,
// and the kernel's clearing of each page was most of the making; asked for
// ahead, the pages are backed on the pool, many at once. The bytes are
// left as they are (pages already backed are untouched); where the kernel
// cannot do it, nothing changes and the pages fault in as before.

#include <cstddef>

namespace quelmar {

// Backs the whole pages of `[data, data + bytes)`, spread over the pool.
// Below 32 MiB it does nothing: such a block may lie in pages the heap
// backed already, and the faults of the rest cost less than the calls.
void fault_in_on_pool(void* data, std::size_t bytes);

}  // namespace quelmar
