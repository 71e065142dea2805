#include "src/program_heap/program_heap.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "quelmar/base/leak_check.hpp"
#include "src/program_heap/kept_regions.hpp"
#include "src/program_heap/operator_new_forms_test_support.hpp"

#if DORVEK_HUGE_PAGE_HEAP
#include <oneapi/tbb/scalable_allocator.h>
#endif

#ifdef QUELMAR_LEAK_CHECKED
// The sizes no heap can serve are asked for on purpose: the sanitizer's
// allocator then returns null as malloc does, instead of stopping the test.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

using namespace dorvek;

bool aligned_to(const void* block, std::size_t alignment) {
  return reinterpret_cast<std::uintptr_t>(block) % alignment == 0;
}

// Fills a block and reads it back: a block shorter than asked for, or one
// handed out twice, shows as a wrong byte (or as a sanitizer's report).
void fill_and_check(void* block, std::size_t size, unsigned char mark) {
  auto* bytes = static_cast<unsigned char*>(block);
  std::memset(bytes, mark, size);
  for (std::size_t i = 0; i < size; i += std::max<std::size_t>(1, size / 64)) {
    ASSERT_EQ(bytes[i], mark) << "byte " << i << " of " << size;
  }
  if (size > 0) {
    ASSERT_EQ(bytes[size - 1], mark);
  }
}

// One of each of oneTBB's kinds of block: the small size classes, the
// middle ones, the boundary to the large objects and large ones, a region
// of their own each.
constexpr std::size_t kSizes[] = {
    0,    1,    7,    8,    16,   24,    48,    64,    100,     128,           255,     512,
    1000, 1024, 4000, 8128, 8129, 16384, 65536, 65537, 1 << 20, (8 << 20) + 1, 64 << 20};

using program_heap::operator_new_forms::Form;
using program_heap::operator_new_forms::kForms;

TEST(ProgramHeap, EveryFormServesEverySizeAlignedAndWhole) {
  for (const Form& form : kForms) {
    for (const std::size_t size : kSizes) {
      SCOPED_TRACE(std::string(form.name) + " of " + std::to_string(size));
      void* block = form.make(size);
      ASSERT_NE(block, nullptr);
      // A block too small for an object of the default alignment needs only
      // the alignment of the objects it can hold.
      EXPECT_TRUE(aligned_to(
          block, std::min(form.alignment, std::bit_floor(std::max<std::size_t>(size, 1)))));
      EXPECT_GE(program_heap::usable_size(block), std::max<std::size_t>(size, 1));
      fill_and_check(block, size, static_cast<unsigned char>(size * 7 + 1));
      form.unmake(block, size);
    }
  }
}

// The usable size read from the size asked is the block's own, for every
// form and size, however the blocks lie: the same sizes asked again after
// half their blocks were freed (a block then from a slab partly used, or
// from another thread's heap) hold the same. A size class learnt wrong, or
// learnt for one size and used for another, shows as a difference.
TEST(ProgramHeap, TheUsableSizeOfTheSizeAskedIsTheBlocksOwn) {
  std::vector<std::size_t> sizes(std::begin(kSizes), std::end(kSizes));
  for (std::size_t size = 1; size <= 9000; size += size < 1100 ? 1 : 7) sizes.push_back(size);
  for (const Form& form : kForms) {
    const std::size_t alignment = form.alignment > alignof(std::max_align_t) ? form.alignment : 0;
    std::vector<void*> blocks;
    const auto check = [&](void* block, std::size_t size) {
      EXPECT_EQ(program_heap::usable_size(block, size, alignment), program_heap::usable_size(block))
          << form.name << " of " << size;
    };
    for (int pass = 0; pass < 2; ++pass) {
      for (const std::size_t size : sizes) {
        blocks.push_back(form.make(size));
        check(blocks.back(), size);
      }
      // Every other block freed: the next pass's blocks fill the holes.
      for (std::size_t i = 0; i < blocks.size(); i += 2) {
        form.unmake(blocks[i], sizes[i % sizes.size()]);
        blocks[i] = nullptr;
      }
    }
    std::thread other([&] {
      for (const std::size_t size : sizes) {
        void* block = form.make(size);
        check(block, size);
        form.unmake(block, size);
      }
    });
    other.join();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      if (blocks[i]) form.unmake(blocks[i], sizes[i % sizes.size()]);
    }
  }
}

TEST(ProgramHeap, BlocksOfNoBytesAreDistinct) {
  void* first = ::operator new(0);
  void* second = ::operator new(0);
  void* third = ::operator new[](0, std::align_val_t{64});
  EXPECT_NE(first, second);
  EXPECT_NE(first, third);
  EXPECT_NE(second, third);
  ::operator delete(first);
  ::operator delete(second);
  ::operator delete[](third, std::align_val_t{64});
}

// Sizes no heap can serve: beyond the address space (the system refuses the
// mapping) and near the top of size_t (a rounding would wrap to a small
// block). new throws, the nothrow forms return null, and nothing is held.
TEST(ProgramHeap, SizesBeyondAnyHeapFailAsTheStandardSays) {
  const std::size_t sizes[] = {std::size_t{1} << 50, std::numeric_limits<std::size_t>::max() / 2,
                               std::numeric_limits<std::size_t>::max() - 4096,
                               std::numeric_limits<std::size_t>::max()};
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    EXPECT_THROW((void)::operator new(size), std::bad_alloc);
    EXPECT_THROW((void)::operator new[](size), std::bad_alloc);
    EXPECT_THROW((void)::operator new (size, std::align_val_t{4096}), std::bad_alloc);
    EXPECT_EQ(::operator new(size, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](size, std::nothrow), nullptr);
    EXPECT_EQ(::operator new (size, std::align_val_t{64}, std::nothrow), nullptr);
    EXPECT_EQ(program_heap::allocate(size, 0), nullptr);
  }
  // The heap still serves after the refusals.
  void* block = ::operator new(100);
  fill_and_check(block, 100, 3);
  ::operator delete(block);
}

// Blocks made on each thread and freed on the next one, as a model built on
// the pool's threads is freed by the thread that closes it: every block keeps
// its bytes until freed, whichever thread's heap it came from.
TEST(ProgramHeap, BlocksFreedOnAnotherThreadThanTheirs) {
  constexpr int kThreads = 4;
  constexpr std::size_t kBlocks = 4000;
  std::vector<std::vector<void*>> made(kThreads);
  std::vector<std::thread> makers;
  for (int t = 0; t < kThreads; ++t) {
    makers.emplace_back([t, &made] {
      for (std::size_t i = 0; i < kBlocks; ++i) {
        const std::size_t size = kSizes[i % std::size(kSizes) % 20];  // up to 64 KB
        void* block =
            i % 3 == 0 ? ::operator new (size, std::align_val_t{64}) : ::operator new(size);
        std::memset(block, t + 1, size);
        made[t].push_back(block);
      }
    });
  }
  for (std::thread& maker : makers) maker.join();
  std::vector<std::thread> freers;
  for (int t = 0; t < kThreads; ++t) {
    freers.emplace_back([t, &made] {
      const int owner = (t + 1) % kThreads;
      for (std::size_t i = 0; i < kBlocks; ++i) {
        const std::size_t size = kSizes[i % std::size(kSizes) % 20];
        const auto* bytes = static_cast<const unsigned char*>(made[owner][i]);
        if (size > 0 && (bytes[0] != owner + 1 || bytes[size - 1] != owner + 1)) {
          ADD_FAILURE() << "block " << i << " of thread " << owner << " was overwritten";
        }
        if (i % 3 == 0) {
          ::operator delete (made[owner][i], std::align_val_t{64});
        } else {
          ::operator delete(made[owner][i], size);
        }
      }
    });
  }
  for (std::thread& freer : freers) freer.join();
}

std::int64_t resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  }
  return -1;
}

// A project opened, closed and opened again: the process holds about what
// the work holds (not whole huge pages of which it uses half), and what the
// first round left is used again or given back, so that rounds do not add up.
// Of small blocks alone (the pool's slabs, none a region of its own), what
// the rounds freed goes back to the system but for oneTBB's caches and the
// regions the heap keeps resident for the next ones.
TEST(ProgramHeap, RoundsOfTheSameWorkHoldWhatTheyUseAndDoNotAddUp) {
#ifdef QUELMAR_LEAK_CHECKED
  GTEST_SKIP() << "the sanitizer's red zones and quarantine hold memory of their own";
#endif
  struct Case {
    const char* name;
    std::size_t large_every;  // one block of a megabyte among so many; 0: none
    int held_percent;         // the most resident while a round holds, of what it asked for
    std::int64_t kept_kib;    // the most resident after a round above before it; -1: unchecked
  };
  // Small blocks first, while nothing freed before lies in the pool's caches
  // to be used again; oneTBB's size classes hold about a third more than
  // asked for of these sizes, a few hundredths more of the mix.
  const Case cases[] = {
      {"small blocks only", 0, 150, 16 * 1024 + std::int64_t{program_heap::kKeptRegionBytes >> 10}},
      {"small and large blocks", 50, 125, -1},
  };
  constexpr std::size_t kRoundBytes = std::size_t{256} << 20;
  std::vector<void*> blocks;
  blocks.reserve(kRoundBytes / 48);
  std::fill_n(std::back_inserter(blocks), blocks.capacity(), nullptr);
  blocks.clear();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t before_kib = resident_kib();
    std::vector<std::int64_t> held_kib;
    std::vector<std::int64_t> after_kib;
    for (int round = 0; round < 4; ++round) {
      for (std::size_t held = 0, i = 0; held < kRoundBytes; ++i) {
        const bool large = c.large_every != 0 && i % c.large_every == 0;
        const std::size_t size = large ? (std::size_t{1} << 20) + i : 48 + i % 2000;
        void* block = ::operator new(size);
        std::memset(block, 1, size);
        blocks.push_back(block);
        held += size;
      }
      held_kib.push_back(resident_kib() - before_kib);
      for (void* block : blocks) ::operator delete(block);
      blocks.clear();
      after_kib.push_back(resident_kib());
    }
    ASSERT_GT(before_kib, 0);
    const std::int64_t round_kib = kRoundBytes / 1024;
    for (const std::int64_t held : held_kib) {
      EXPECT_LE(held, round_kib * c.held_percent / 100)
          << "resident for " << round_kib << " KiB asked for";
    }
    // Some slack for the pool's caches; a leak of a round is 256 MB.
    EXPECT_LE(after_kib[3], after_kib[0] + 64 * 1024)
        << "resident after the first round " << after_kib[0] << " KiB, after the fourth "
        << after_kib[3] << " KiB";
    if (c.kept_kib >= 0) {
      for (const std::int64_t after : after_kib) {
        EXPECT_LE(after - before_kib, c.kept_kib)
            << "resident " << before_kib << " KiB before the rounds, " << after << " after one";
      }
    }
  }
}

#if DORVEK_HUGE_PAGE_HEAP

std::string thp_setting() {
  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string text;
  std::getline(setting, text);
  return text;
}

// The process's memory on huge pages.
std::int64_t huge_page_kib() {
  std::ifstream rollup("/proc/self/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    if (line.rfind("AnonHugePages:", 0) == 0) return std::stoll(line.substr(14));
  }
  return -1;
}

// How often the system, asked for a huge page at a fault, had none to give
// and served small pages instead (a fragmented or full memory).
std::int64_t huge_page_fallbacks() {
  std::ifstream vmstat("/proc/vmstat");
  std::string name;
  std::int64_t count = 0;
  while (vmstat >> name >> count) {
    if (name == "thp_fault_fallback") return count;
  }
  return -1;
}

// Where the system gives huge pages to memory that asks ("madvise") or to
// all ("always"), the objects of the program live on them: small blocks
// (in the pool's slabs) and a large one alike. Fails if the regions are not
// marked, or are mapped too small or unaligned for a huge page to fit. Half
// is asked for: the system may find no free huge page for some.
TEST(ProgramHeap, ObjectsLiveOnHugePagesWhereTheSystemGivesThem) {
  // Built for the pool: a pool that could not be made is a fault here.
  ASSERT_TRUE(program_heap::in_huge_page_pool());
  const std::string setting = thp_setting();
  if (setting.find("[never]") != std::string::npos || setting.empty()) {
    GTEST_SKIP() << "no transparent huge pages on this system";
  }
  constexpr std::size_t kSmall = 160;
  constexpr std::size_t kBytes = std::size_t{64} << 20;
  // The regions the heap keeps serve the first blocks, on the pages they
  // had already: as many bytes more are asked of the small blocks.
  std::vector<void*> small((kBytes + program_heap::kKeptRegionBytes) / kSmall);
  const std::int64_t fallbacks_before = huge_page_fallbacks();
  const std::int64_t before_kib = huge_page_kib();
  for (void*& block : small) {
    block = ::operator new(kSmall);
    std::memset(block, 1, kSmall);
  }
  const std::int64_t small_kib = huge_page_kib();
  void* large = ::operator new(kBytes);
  std::memset(large, 1, kBytes);
  const std::int64_t large_kib = huge_page_kib();
  const bool short_of_huge_pages = small_kib - before_kib < std::int64_t{kBytes / 1024 / 2} ||
                                   large_kib - small_kib < std::int64_t{kBytes / 1024 / 2};
  ::operator delete(large);
  for (void* block : small) ::operator delete(block);
  // Memory that was marked but met a system with no huge page free is served
  // on small pages, as it should be: not this heap's fault. Regions left
  // unmarked or too small for a huge page never ask, and fall back nowhere.
  if (short_of_huge_pages && huge_page_fallbacks() > fallbacks_before) {
    GTEST_SKIP() << "the system had no huge page free for some of the blocks";
  }
  EXPECT_GE(small_kib - before_kib, std::int64_t{kBytes / 1024 / 2});
  EXPECT_GE(large_kib - small_kib, std::int64_t{kBytes / 1024 / 2});
}

// The two heaps are apart: a block of malloc's given to delete would go
// into the pool's lists and corrupt memory far from the cause, so it stops
// the program at once, small (a slab's) and large alike. Checked in debug
// builds only.
TEST(ProgramHeapDeathTest, AMallocBlockGivenToDeleteStopsTheProgram) {
  ASSERT_TRUE(program_heap::in_huge_page_pool());
#ifdef NDEBUG
  GTEST_SKIP() << "the heaps are told apart in debug builds only";
#endif
  for (const std::size_t size : {std::size_t{64}, std::size_t{1} << 20}) {
    SCOPED_TRACE(size);
    // Through a volatile, so that the compiler does not see the crossing.
    void* volatile block = std::malloc(size);
    // oneTBB's own check may stop it first, on a block of its default pool.
    EXPECT_DEATH(::operator delete(block), "not from operator new|pool_identify");
    std::free(block);
  }
}

// The process's writable private memory, what the data limit counts. Read
// without allocating: it is read at the limit.
std::int64_t data_kib() {
  char text[4096];
  const int status = open("/proc/self/status", O_RDONLY);
  if (status < 0) return -1;
  const ssize_t length = read(status, text, sizeof text - 1);
  close(status);
  if (length <= 0) return -1;
  text[length] = '\0';
  const char* line = std::strstr(text, "VmData:");
  return line ? std::strtoll(line + 7, nullptr, 10) : -1;
}

// Under a limit on writable memory (the data limit here; strict overcommit
// counts alike), the heap serves blocks until less than a chunk of the limit
// is left (not until mapping a chunk would need twice one), refuses the
// next block cleanly, and serves again once blocks are freed. Run in a
// child process, whose exit code says which of these failed: the limit
// would stop the other tests.
[[noreturn]] void fill_a_memory_limit_and_exit() {
  constexpr std::size_t kRoom = std::size_t{160} << 20;  // two chunks and a half
  constexpr std::size_t kBlock = 64;
  std::vector<void*> blocks;
  // Its room taken before the limit, for more blocks than the room holds
  // with the regions the heap kept (which the limit counts already).
  blocks.reserve((kRoom + program_heap::kKeptRegionBytes) / kBlock);
  const std::int64_t limit_kib = data_kib() + std::int64_t{kRoom >> 10};
  const rlimit limit{.rlim_cur = static_cast<rlim_t>(limit_kib) * 1024, .rlim_max = RLIM_INFINITY};
  if (setrlimit(RLIMIT_DATA, &limit) != 0) std::_Exit(2);
  while (blocks.size() < blocks.capacity()) {
    void* block = ::operator new(kBlock, std::nothrow);
    if (!block) break;
    std::memset(block, 1, kBlock);
    blocks.push_back(block);
  }
  if (blocks.size() == blocks.capacity()) std::_Exit(3);  // never refused
  const std::int64_t unused_kib = limit_kib - data_kib();
  std::fprintf(stderr, "refused with %lld KiB of the limit unused\n",
               static_cast<long long>(unused_kib));
  if (unused_kib >= std::int64_t{64} * 1024) std::_Exit(4);
  for (std::size_t i = 0; i < blocks.size(); i += 2) ::operator delete(blocks[i]);
  std::_Exit(::operator new(kBlock, std::nothrow) ? 0 : 5);
}

TEST(ProgramHeapDeathTest, UnderAMemoryLimitTheHeapFillsItRefusesThenServesAgain) {
  ASSERT_TRUE(program_heap::in_huge_page_pool());
  EXPECT_EXIT(fill_a_memory_limit_and_exit(), testing::ExitedWithCode(0), "");
}

// Work of many chunks freed in a scattered order, as a closed project's is:
// its regions come back to the heap one by one, the last of each chunk at
// any time, and the ones the heap keeps for the next regions are spread
// over all of them. Once the work is freed the process maps about what it
// did before it: a kept region must not hold the rest of its chunk mapped,
// which the data limit and strict overcommit count against the next open.
// The work runs on a thread of its own, which gives the slabs its heap
// caches back as it ends: else those few, as scattered, would hold their
// chunks as well.
TEST(ProgramHeap, WorkFreedInAScatteredOrderLeavesNoChunkMappedForItsKeptRegions) {
  ASSERT_TRUE(program_heap::in_huge_page_pool());
  constexpr std::size_t kWorkBytes = 12 * program_heap::kChunkBytes;
  constexpr std::size_t kBlock = 256;
  std::vector<void*> blocks(kWorkBytes / kBlock);
  std::vector<std::uint32_t> order(blocks.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::shuffle(order.begin(), order.end(), std::mt19937(11));
  const std::int64_t before_kib = data_kib();
  std::thread worker([&] {
    for (void*& block : blocks) {
      block = ::operator new(kBlock);
      std::memset(block, 1, kBlock);
    }
    for (const std::uint32_t i : order) ::operator delete(blocks[i]);
  });
  worker.join();
  const std::int64_t after_kib = data_kib();
  ASSERT_GT(before_kib, 0);
  // The chunk being cut and a chunk's worth more, mapped still or again
  // (oneTBB keeps some regions of its own for a while); a kept region
  // holding its chunk holds all twelve.
  constexpr std::int64_t kSlackKib = std::int64_t{2 * program_heap::kChunkBytes} >> 10;
  EXPECT_LE(after_kib - before_kib, kSlackKib)
      << "mapped " << before_kib << " KiB before the work, " << after_kib << " after it";
}

#endif

}  // namespace
