#pragma once

// The heap of the programs' C++ objects: what their operator new and delete
// (operator_new.cpp, linked by cmake/scalable_malloc.cmake) hand out and take
// back. In the editor and its Release tools and benchmarks it is a oneTBB
// memory pool of its own on transparent huge pages; C's malloc stays with
// oneTBB's proxy. In sanitized and fuzzing builds it is the system's malloc,
// which the sanitizers see.
// On huge pages, each program's resident memory at start is about 12 MB
// more: its first regions fault in whole huge pages.
//
// A block from `allocate` goes back through `release` alone, never through
// free(), and a block from malloc never through `release`: the two heaps are
// apart.

#include <cstddef>

namespace dorvek::program_heap {

// A block of at least `size` bytes (one for none) aligned to `alignment`, a
// power of two (0 for the default of new); null when there is no room or the
// size is beyond what any block can have. Checked before anything is mapped.
[[nodiscard]] void* allocate(std::size_t size, std::size_t alignment) noexcept;
// Gives back a block of `allocate` (null does nothing).
void release(void* block) noexcept;
// The bytes a block of `allocate` can hold (at least the size asked for).
[[nodiscard]] std::size_t usable_size(void* block) noexcept;
// The same for a block `allocate` gave for `size` and `alignment`, without
// asking the allocator for each block where it can: the huge-page pool's
// blocks of the small and middle sizes hold what their size class holds,
// learnt once per size asked. `size` and `alignment` must be exactly those
// `allocate` was given for this block (a sized delete's, which the language
// requires to be new's): told others, it answers for another size class
// unchecked but in debug builds. The benchmarks' heap counter asks this
// twice a block.
[[nodiscard]] std::size_t usable_size(void* block, std::size_t size,
                                      std::size_t alignment) noexcept;
// Whether the blocks come from the huge-page pool (false: from malloc).
[[nodiscard]] bool in_huge_page_pool() noexcept;

}  // namespace dorvek::program_heap
