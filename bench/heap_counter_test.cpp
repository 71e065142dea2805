#include "heap_counter.hpp"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/program_heap/operator_new_forms_test_support.hpp"
#include "src/program_heap/program_heap.hpp"

namespace {

namespace program_heap = dorvek::program_heap;

using program_heap::operator_new_forms::Form;
using program_heap::operator_new_forms::kForms;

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
