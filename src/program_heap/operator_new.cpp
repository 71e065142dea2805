// Every form of the global operator new and delete on the program heap. Its
// own object, linked only into programs (cmake/scalable_malloc.cmake), so
// that a program with a counting operator new of its own (the benchmarks'
// heap counter) can build it on the same heap instead.

#include <cstddef>

#include "src/program_heap/program_heap.hpp"

namespace {

void* allocate_block(std::size_t size, std::size_t alignment) noexcept {
  return dorvek::program_heap::allocate(size, alignment);
}

void release_block(void* block) noexcept { dorvek::program_heap::release(block); }

void release_sized_block(void* block, std::size_t /*size*/, std::size_t /*alignment*/) noexcept {
  dorvek::program_heap::release(block);
}

}  // namespace

#include "src/program_heap/operator_new_forms.inc"
