#include "src/program_heap/program_heap.hpp"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>

#include <malloc.h>

#include "quelmar/base/check.hpp"
#include "src/program_heap/kept_regions.hpp"

#if DORVEK_HUGE_PAGE_HEAP
#include <oneapi/tbb/scalable_allocator.h>
#include <sys/mman.h>
#endif

namespace dorvek::program_heap {
namespace {

// Far beyond any address space, and far enough below the top of size_t that
// no allocator's rounding of it can wrap: a larger size is refused before
// anything is asked of the allocator.
constexpr std::size_t kLargestBlock = std::numeric_limits<std::ptrdiff_t>::max() / 2;

std::size_t round_up(std::size_t bytes, std::size_t unit) {
  return (bytes + unit - 1) / unit * unit;
}

#if DORVEK_HUGE_PAGE_HEAP

// An open of a large project first touches hundreds of megabytes of small
// and middle-sized blocks it keeps (mesh lists, element maps): on 4 KB pages
// that is one page fault per page, a sixth of the open's time in the kernel
// on a grown project. oneTBB's own allocator takes huge pages only where the
// system hands them to every process ("always"); the common setting,
// "madvise", gives them to memory that asks. So the C++ objects live in a
// pool of oneTBB's allocator (the same per-thread heaps and size classes as
// its malloc) whose memory comes from here, marked for huge pages. C's
// malloc stays with oneTBB's proxy: the libraries the programs link (cairo,
// expat, ImGui, FreeType) allocate and free there, and no block crosses from
// one heap to the other.
//
// The pool asks for regions of about a megabyte each and fills only what it
// asked for. Each in a mapping of its own, aligned for a huge page, half of
// every huge page would be resident and unused (twice the heap); mapped
// exactly, no region holds a whole aligned huge page and none is used. So
// the regions are cut one after the other from chunks of huge pages, and
// only a region larger than a chunk is mapped alone.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;

// At the start of each chunk (chunks are aligned to their size, so a
// region's chunk is its address rounded down).
struct ChunkHead {
  std::size_t cut = 0;   // bytes of the chunk cut so far, this head's page counted
  std::size_t live = 0;  // bytes of regions the pool holds or that are kept
  std::size_t kept = 0;  // of those, the kept ones'
};

std::mutex g_chunks_lock;
ChunkHead* g_cutting = nullptr;                  // the chunk regions are cut from now
constinit KeptRegions g_kept(kKeptRegionBytes);  // given back, kept resident for the next

// `bytes` of writable memory aligned to `alignment`, marked for huge pages;
// null when the system has none. Refused marks (no transparent huge pages)
// leave the memory on small pages.
void* map_aligned(std::size_t bytes, std::size_t alignment) {
  if (bytes > kLargestBlock) return nullptr;
  // Room to align wherever the system places the mapping, reserved without
  // access: only the aligned stretch is made writable, so that the system
  // counts against its commit limit (strict overcommit, the data limit) the
  // bytes used and not twice a chunk. The ends are given back at once.
  const std::size_t mapped = bytes + alignment - kPage;
  void* const place = mmap(nullptr, mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (place == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(place);
  const std::uintptr_t aligned = round_up(start, alignment);
  if (aligned > start) munmap(place, aligned - start);
  const std::uintptr_t end = aligned + bytes;
  if (start + mapped > end) munmap(reinterpret_cast<void*>(end), start + mapped - end);
  void* const stretch = reinterpret_cast<void*>(aligned);
  if (mprotect(stretch, bytes, PROT_READ | PROT_WRITE) != 0) {
    munmap(stretch, bytes);
    return nullptr;
  }
  madvise(stretch, bytes, MADV_HUGEPAGE);
  return stretch;
}

ChunkHead* chunk_of(void* region) {
  return reinterpret_cast<ChunkHead*>(reinterpret_cast<std::uintptr_t>(region) &
                                      ~(kChunkBytes - 1));
}

// Unmaps a chunk, other than the one being cut, whose only live regions
// are kept ones, forgetting them: under the chunks' lock. Kept, they would
// hold the whole chunk mapped for a megabyte or so of their own, and the
// rest of it is cut never again; the kept regions of a closed project's
// chunks, scattered over all of them, would hold gigabytes of mappings that
// the data limit and strict overcommit count against the next open.
int unmap_if_only_kept(ChunkHead* chunk) {
  if (chunk == g_cutting || chunk->live != chunk->kept) return 0;
  const std::size_t forgotten = g_kept.forget_within(
      {.start = reinterpret_cast<std::uintptr_t>(chunk), .bytes = kChunkBytes});
  QUELMAR_CHECK(forgotten == chunk->kept, "a chunk's kept regions not all kept");
  return munmap(chunk, kChunkBytes);
}

void* map_region(std::intptr_t /*pool_id*/, std::size_t& bytes) {
  if (bytes > kChunkBytes - kPage) {
    if (bytes > kLargestBlock) return nullptr;
    bytes = round_up(bytes, kHugePage);
    return map_aligned(bytes, kHugePage);
  }
  bytes = round_up(bytes, kPage);
  const std::lock_guard guard(g_chunks_lock);
  // A region kept before a fresh cut: its pages are resident already.
  if (const std::optional<KeptRegion> kept = g_kept.take(bytes)) {
    chunk_of(reinterpret_cast<void*>(kept->start))->kept -= kept->bytes;
    bytes = kept->bytes;
    return reinterpret_cast<void*>(kept->start);
  }
  if (!g_cutting || kChunkBytes - g_cutting->cut < bytes) {
    void* const chunk = map_aligned(kChunkBytes, kChunkBytes);
    if (!chunk) return nullptr;
    ChunkHead* const full = g_cutting;
    g_cutting = new (chunk) ChunkHead{};
    g_cutting->cut = kPage;
    // No longer cut, the chunk goes once the pool holds none of it.
    if (full) (void)unmap_if_only_kept(full);
  }
  void* const region = reinterpret_cast<char*>(g_cutting) + g_cutting->cut;
  g_cutting->cut += bytes;
  g_cutting->live += bytes;
  return region;
}

// Gives a kept region of a chunk back to the system, under the chunks' lock.
int give_back(KeptRegion region) {
  ChunkHead* const chunk = chunk_of(reinterpret_cast<void*>(region.start));
  chunk->live -= region.bytes;
  chunk->kept -= region.bytes;
  if (chunk->live == 0) {
    // A fresh chunk for the next region rather than this one cut afresh: the
    // memory given back below split its huge pages, and a page is made huge
    // only where nothing of it is mapped yet.
    if (chunk == g_cutting) g_cutting = nullptr;
    return munmap(chunk, kChunkBytes);
  }
  // Regions are cut only from the end of a chunk: the memory of one given
  // back goes back to the system until the whole chunk does. The kernel's
  // background thread (khugepaged) may make a huge page of it again with
  // the live regions beside it, resident until they go; marking each range
  // given back against that would split the chunk's mapping at every one,
  // and the process's mappings are limited in number.
  return madvise(reinterpret_cast<void*>(region.start), region.bytes, MADV_DONTNEED);
}

int unmap_region(std::intptr_t /*pool_id*/, void* region, std::size_t bytes) {
  const auto address = reinterpret_cast<std::uintptr_t>(region);
  if (bytes > kChunkBytes - kPage) {
    QUELMAR_CHECK(address % kHugePage == 0, "a region mapped alone given back off its start");
    return munmap(region, round_up(bytes, kHugePage));
  }
  bytes = round_up(bytes, kPage);
  const std::lock_guard guard(g_chunks_lock);
  ChunkHead* const chunk = chunk_of(region);
  // The size alone says chunk or not: a region given back with a size other
  // than its own would unmap or count off memory that others still use.
  const std::uintptr_t offset = address - reinterpret_cast<std::uintptr_t>(chunk);
  QUELMAR_CHECK(offset >= kPage && offset % kPage == 0 && offset <= chunk->cut &&
                    bytes <= chunk->cut - offset,
                "a region given back that its chunk never cut");
  QUELMAR_CHECK(chunk->live >= bytes, "more given back than the chunk holds (a region twice?)");
  QUELMAR_CHECK(!g_kept.overlaps({.start = address, .bytes = bytes}),
                "a region given back that is kept already (a region twice?)");
  chunk->kept += bytes;
  const int answer = g_kept.keep({.start = address, .bytes = bytes}, give_back);
  // Keeping it may have given back this chunk's others, never this one:
  // the chunk is mapped still.
  const int unmapped = unmap_if_only_kept(chunk);
  return unmapped != 0 ? unmapped : answer;
}

rml::MemoryPool* make_pool() {
  // Regions the pool frees whole are given back (the process does not hold
  // a closed project's peak for ever), but for the last chunk's worth of
  // them kept for the next regions, and not all that is freed: oneTBB
  // keeps some for the next allocations, a few megabytes of small blocks'
  // slabs per thread, and in its cache of large blocks (from a few KB up)
  // up to hundreds of megabytes of a closed project's for a while.
  const rml::MemPoolPolicy policy(map_region, unmap_region);
  rml::MemoryPool* pool = nullptr;
  if (rml::pool_create_v1(0, &policy, &pool) != rml::POOL_OK) return nullptr;
  return pool;
}

// The usable bytes of the pool's blocks per size asked, up to the largest
// of oneTBB's small-block classes; 0 until learnt from a first block.
constexpr std::size_t kLearntSizes = 8128;
std::atomic<std::uint32_t> g_learnt_usable[kLearntSizes + 1];

// Made at the first allocation, which may come before main (another
// library's static objects); never destroyed, as objects are freed to it up
// to the process's last moment. A program that cannot make it serves every
// block from malloc instead: decided before the first block, so that each
// block goes back where it came from.
constinit std::atomic<rml::MemoryPool*> g_pool{nullptr};  // once made

[[gnu::noinline]] rml::MemoryPool* made_pool() noexcept {
  static rml::MemoryPool* const made = [] {
    rml::MemoryPool* const heap = make_pool();
    g_pool.store(heap, std::memory_order_release);
    return heap;
  }();
  return made;
}

// Read without the guard of its first making once made: with the making
// inlined, every allocate and release saved registers for it.
rml::MemoryPool* pool() noexcept {
  if (rml::MemoryPool* const made = g_pool.load(std::memory_order_acquire)) return made;
  return made_pool();
}

// The usable size of a block of `size` (at most `kLearntSizes`), learnt from
// this one: once per size, the first time it is asked.
[[gnu::noinline]] std::size_t learn_usable_size(void* block, std::size_t size) noexcept {
  rml::MemoryPool* const heap = pool();
  if (!heap) return malloc_usable_size(block);
  const std::size_t usable = rml::pool_msize(heap, block);
  g_learnt_usable[size].store(static_cast<std::uint32_t>(usable), std::memory_order_relaxed);
  return usable;
}

#endif

bool over_aligned(std::size_t alignment) { return alignment > alignof(std::max_align_t); }

}  // namespace

void* allocate(std::size_t size, std::size_t alignment) noexcept {
  if (size > kLargestBlock || alignment > kLargestBlock) return nullptr;
  if (size == 0) size = 1;
#if DORVEK_HUGE_PAGE_HEAP
  if (rml::MemoryPool* const heap = pool()) {
    return over_aligned(alignment) ? rml::pool_aligned_malloc(heap, size, alignment)
                                   : rml::pool_malloc(heap, size);
  }
#endif
  return over_aligned(alignment) ? std::aligned_alloc(alignment, round_up(size, alignment))
                                 : std::malloc(size);
}

void release(void* block) noexcept {
  if (!block) return;
#if DORVEK_HUGE_PAGE_HEAP
  if (rml::MemoryPool* const heap = pool()) {
#ifndef NDEBUG
    // One heap for both once: a block that crosses (malloc's freed by
    // delete, or the reverse) now corrupts the other heap's lists and shows
    // far from its cause. In debug builds only: the look-up is about 1% of
    // an open's instructions.
    QUELMAR_CHECK(rml::pool_identify(block) == heap,
                  "a block not from operator new given back to it (one of malloc's?)");
#endif
    rml::pool_free(heap, block);
    return;
  }
#endif
  std::free(block);
}

std::size_t usable_size(void* block) noexcept {
#if DORVEK_HUGE_PAGE_HEAP
  if (rml::MemoryPool* const heap = pool()) return rml::pool_msize(heap, block);
#endif
  return malloc_usable_size(block);
}

std::size_t usable_size(void* block, std::size_t size, std::size_t alignment) noexcept {
#if DORVEK_HUGE_PAGE_HEAP
  // oneTBB serves a size up to its largest small-block class from that
  // size's class, whatever slab the block is in: the bytes it holds are the
  // class's. Larger blocks and over-aligned ones are asked each, and so are
  // malloc's, which may hand out a whole free chunk a little larger than
  // the size's.
  if (size <= kLearntSizes && !over_aligned(alignment)) {
    const std::uint32_t known = g_learnt_usable[size].load(std::memory_order_relaxed);
#ifndef NDEBUG
    QUELMAR_CHECK(known == 0 || known == usable_size(block),
                  "a block holds other than its size class");
#endif
    if (known != 0) return known;
    return learn_usable_size(block, size);
  }
#else
  (void)size;
  (void)alignment;
#endif
  return usable_size(block);
}

bool in_huge_page_pool() noexcept {
#if DORVEK_HUGE_PAGE_HEAP
  return pool() != nullptr;
#else
  return false;
#endif
}

}  // namespace dorvek::program_heap
