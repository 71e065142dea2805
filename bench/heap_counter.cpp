#include "heap_counter.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "src/program_heap/program_heap.hpp"

namespace {

// Off but while a count runs or once `count_from_now` was called: then every
// allocation and release adds or takes its block's usable size. Off, new and
// delete cost one relaxed load more than the allocator's own.
// The switch has a cache line of its own: every allocation reads it, and
// beside the counts, which every counted one writes, each read would fetch
// the line again from the thread that wrote it last.
alignas(64) std::atomic<bool> g_counting{false};
alignas(64) std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};

namespace program_heap = dorvek::program_heap;

// Each block counts by its usable size, read from the size asked where the
// program heap knows the size classes: asking the allocator for the size of
// each block, twice, cost about a fortieth of a counted open.
void note_allocated(void* p, std::size_t asked, std::size_t align) {
  const auto size = static_cast<std::int64_t>(program_heap::usable_size(p, asked, align));
  const std::int64_t live = g_live.fetch_add(size, std::memory_order_relaxed) + size;
  std::int64_t peak = g_peak.load(std::memory_order_relaxed);
  while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
}

// The three the operator forms below are written over.
void* allocate_block(std::size_t size, std::size_t align) noexcept {
  void* p = program_heap::allocate(size, align);
  if (p && g_counting.load(std::memory_order_relaxed)) note_allocated(p, size, align);
  return p;
}

// Counts a block off by its usable size, read by `usable` only while
// counting, and gives it back.
template <class UsableSize>
void count_off_and_release(void* p, UsableSize usable) noexcept {
  if (!p) return;
  if (g_counting.load(std::memory_order_relaxed))
    g_live.fetch_sub(static_cast<std::int64_t>(usable()), std::memory_order_relaxed);
  program_heap::release(p);
}

void release_block(void* p) noexcept {
  count_off_and_release(p, [p] { return program_heap::usable_size(p); });
}

// The size is trusted, as the program heap's look-up by size does: a sized
// delete told another size than new was asked for would count off another
// size class's bytes (checked in debug builds only).
void release_sized_block(void* p, std::size_t size, std::size_t align) noexcept {
  count_off_and_release(p, [=] { return program_heap::usable_size(p, size, align); });
}

}  // namespace

namespace bench_heap {

void count_from_now() { g_counting.store(true); }
std::int64_t live_bytes() { return g_live.load(); }
std::int64_t peak_bytes() { return g_peak.load(); }
void reset_peak() { g_peak.store(g_live.load()); }

Uncounted::Uncounted() : was_counting_(g_counting.exchange(false)) {}
Uncounted::~Uncounted() { g_counting.store(was_counting_); }

std::uint64_t peak_during(const std::function<void()>& work) {
  const bool was_counting = g_counting.exchange(true);
  const std::int64_t before = g_live.load();
  g_peak.store(before);
  work();
  g_counting.store(was_counting);
  const std::int64_t peak = g_peak.load() - before;
  return peak > 0 ? static_cast<std::uint64_t>(peak) : 0;
}

}  // namespace bench_heap

#include "src/program_heap/operator_new_forms.inc"
