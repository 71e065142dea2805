#pragma once

// How a long-running program that opens and commits large models asks the C
// library's allocator to treat the memory it frees.

namespace quelmar {

// Keeps freed memory in the process for the next allocation instead of
// handing it back to the system at once. By default glibc gives the top of
// its heap back as soon as more than twice its mmap threshold lies free
// there, and that threshold moves with every large block freed: a commit
// that lets go of an open file's record locations (some 7 MB on a 300 MB
// project) then waits while the system unmaps the heap's top (2 to 13 ms on
// the development machine, more than the commit's own work), and the next
// read faults the same pages in again. With fixed thresholds, blocks under
// 32 MB come from the heap and stay there when freed, up to 256 MB of free
// heap top; larger blocks (a file's bytes) are still mapped and unmapped on
// their own. Call it once, first thing in `main`; it does nothing where the
// C library is not glibc.
void keep_freed_memory_for_reuse();

}  // namespace quelmar
