#include "heap_counter.hpp"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/program_heap/program_heap.hpp"

// clang before 19 declares the sized forms only when asked to call them
// (-fsized-deallocation); the counter defines them all, and g++'s code
// calls them.
#if !defined(__cpp_sized_deallocation)
void operator delete(void* block, std::size_t size) noexcept;
void operator delete[](void* block, std::size_t size) noexcept;
void operator delete(void* block, std::size_t size, std::align_val_t alignment) noexcept;
void operator delete[](void* block, std::size_t size, std::align_val_t alignment) noexcept;
#endif

namespace {

namespace program_heap = dorvek::program_heap;

// Each form of new with a delete that goes with it: the sized deletes tell
// the counter the size asked, the others leave it to ask the heap.
struct Form {
  const char* name;
  void* (*make)(std::size_t);
  void (*unmake)(void*, std::size_t);
};

const Form kForms[] = {
    {"new, delete", [](std::size_t n) { return ::operator new(n); },
     [](void* p, std::size_t) { ::operator delete(p); }},
    {"new, sized delete", [](std::size_t n) { return ::operator new(n); },
     [](void* p, std::size_t n) { ::operator delete(p, n); }},
    {"new[], sized delete[]", [](std::size_t n) { return ::operator new[](n); },
     [](void* p, std::size_t n) { ::operator delete[](p, n); }},
    {"new[], delete[]", [](std::size_t n) { return ::operator new[](n); },
     [](void* p, std::size_t) { ::operator delete[](p); }},
    {"nothrow new, nothrow delete", [](std::size_t n) { return ::operator new(n, std::nothrow); },
     [](void* p, std::size_t) { ::operator delete(p, std::nothrow); }},
    {"nothrow new[], nothrow delete[]",
     [](std::size_t n) { return ::operator new[](n, std::nothrow); },
     [](void* p, std::size_t) { ::operator delete[](p, std::nothrow); }},
    {"aligned new, sized aligned delete",
     [](std::size_t n) { return ::operator new (n, std::align_val_t{64}); },
     [](void* p, std::size_t n) { ::operator delete (p, n, std::align_val_t{64}); }},
    {"aligned new, aligned delete",
     [](std::size_t n) { return ::operator new (n, std::align_val_t{4096}); },
     [](void* p, std::size_t) { ::operator delete (p, std::align_val_t{4096}); }},
    {"aligned new[], sized aligned delete[]",
     [](std::size_t n) { return ::operator new[](n, std::align_val_t{128}); },
     [](void* p, std::size_t n) { ::operator delete[](p, n, std::align_val_t{128}); }},
    {"nothrow aligned new[], nothrow aligned delete[]",
     [](std::size_t n) { return ::operator new[](n, std::align_val_t{64}, std::nothrow); },
     [](void* p, std::size_t) { ::operator delete[](p, std::align_val_t{64}, std::nothrow); }},
};

// Small sizes of the allocator's classes and between them, the middle ones,
// the largest class and beyond it, and large blocks of a region each.
constexpr std::size_t kSizes[] = {0,    1,    8,    9,    24,   100,   512,    1000,    1024,
                                  1025, 4000, 8000, 8128, 8129, 16384, 100000, 1 << 20, 9 << 20};

// A table of blocks held at once, made and freed by every form: each counts
// by the bytes the heap says it holds, the peak is their sum, and all freed
// the count is back where it started, to the byte.
TEST(HeapCounter, CountsAreTheBlocksUsableBytesForEveryForm) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    std::int64_t held = 0;
    std::int64_t list_room = 0;
    std::int64_t live_while_held = 0;
    const std::int64_t live_before = bench_heap::live_bytes();
    const std::uint64_t peak = bench_heap::peak_during([&] {
      std::vector<void*> blocks;
      blocks.reserve(std::size(kSizes));
      list_room = static_cast<std::int64_t>(program_heap::usable_size(blocks.data()));
      const std::int64_t live_with_list = bench_heap::live_bytes();
      for (const std::size_t size : kSizes) {
        void* block = form.make(size);
        ASSERT_NE(block, nullptr);
        held += static_cast<std::int64_t>(program_heap::usable_size(block));
        blocks.push_back(block);
      }
      live_while_held = bench_heap::live_bytes() - live_with_list;
      for (std::size_t i = 0; i < blocks.size(); ++i) form.unmake(blocks[i], kSizes[i]);
    });
    EXPECT_EQ(live_while_held, held);
    // The list's own room counts too.
    EXPECT_EQ(static_cast<std::int64_t>(peak), held + list_room);
    EXPECT_EQ(bench_heap::live_bytes(), live_before) << "a delete counted off other bytes";
  }
}

}  // namespace
