#include "quelmar/base/block_arena.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>

#include "quelmar/base/check.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define QUELMAR_ARENA_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUELMAR_ARENA_POISONS 1
#endif
#endif
#ifdef QUELMAR_ARENA_POISONS
#include <sanitizer/asan_interface.h>
#endif

namespace quelmar {

// Each block starts with this header; its memory follows, aligned for any
// scalar. `whole` is the block's size as taken from the heap, header and
// all: a block kept for another arena may be larger than the one that takes
// it next asks for.
struct alignas(std::max_align_t) BlockArena::Block {
  Block* next;
  std::size_t whole;
};

namespace {

// The blocks the arenas that went on this thread gave back, kept for the
// next arenas here. The open's record passes decode a record into an arena
// of its own and drop it, record after record on each thread: every block
// was a heap request and a release (some four thousand for a small
// project's open, each a walk of the allocator's free lists). Kept in
// blocks of at most kMostKeptBlock (a large request's block of its own goes
// back to the heap), up to kMostKeptBytes on all threads together: what
// most records' arenas take. What is kept stays held once the records are
// read: kept up to that much on each thread, an open on eight threads held
// some 300 KB more at its peak, a small project's tenth of its file size;
// twice as much kept took only a hundred blocks more off the heap requests
// of a small project's open on one thread, and raised its peak heap twice
// as much (by a fiftieth).
class KeptBlocks {
 public:
  static constexpr std::size_t kMostKeptBytes = std::size_t{32} << 10;
  static constexpr std::size_t kMostKeptBlock = kMostKeptBytes / 2;
  static constexpr std::size_t kMostKeptCount = 16;  // on one thread

  KeptBlocks() = default;
  KeptBlocks(const KeptBlocks&) = delete;
  KeptBlocks& operator=(const KeptBlocks&) = delete;
  ~KeptBlocks() {
    gone_ = true;
    while (head_ != nullptr) {
      Kept* next = head_->next;
      release(head_);
      head_ = next;
    }
  }

  // The smallest block kept of at least `whole` bytes, taken out of the
  // list, with its own size in `got`; null where none is that large. One of
  // exactly that size ends the search: records read one after the other
  // are mostly of a kind, and their arenas ask for the same blocks in turn.
  void* take(std::size_t whole, std::size_t& got) {
    Kept** best = nullptr;
    for (Kept** at = &head_; *at != nullptr; at = &(*at)->next) {
      const std::size_t size = (*at)->whole;
      if (size < whole || (best != nullptr && size >= (*best)->whole)) continue;
      best = at;
      if (size == whole) break;
    }
    if (best == nullptr) return nullptr;
    Kept* block = *best;
    *best = block->next;
    got = block->whole;
    all_kept_.fetch_sub(got, std::memory_order_relaxed);
    --count_;
#ifdef QUELMAR_ARENA_POISONS
    // As much as asked for: the rest of a larger block stays poisoned, so
    // that a read past the arena's block is told as past a fresh one is.
    ASAN_UNPOISON_MEMORY_REGION(block, whole);
#endif
    return block;
  }

  // Keeps the block of `whole` bytes at `memory` where there is room for
  // it; gives it back to the heap else.
  void give(void* memory, std::size_t whole) {
    if (whole > kMostKeptBlock || count_ == kMostKeptCount || !count_in(whole)) {
      ::operator delete(memory);
      return;
    }
    auto* block = static_cast<Kept*>(memory);
    block->next = head_;
    block->whole = whole;
    head_ = block;
    ++count_;
#ifdef QUELMAR_ARENA_POISONS
    // A reader still holding a value of the arena that went reads a block
    // kept here: the sanitizer says so, as it did of a block given back.
    ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(block) + sizeof(Kept), whole - sizeof(Kept));
#endif
  }

  static std::size_t kept_bytes() { return all_kept_.load(std::memory_order_relaxed); }
  static std::size_t bound() { return bound_.load(std::memory_order_relaxed); }

  // The bound an open sets for its time (`BlockArena::KeptBlocksBound`).
  static std::size_t set_bound(std::size_t most_bytes) {
    return bound_.exchange(std::min(most_bytes, kMostKeptBytes), std::memory_order_relaxed);
  }

 private:
  struct Kept {
    Kept* next;
    std::size_t whole;
  };
  // Counts `whole` bytes more kept, where the bound leaves room for them.
  static bool count_in(std::size_t whole) {
    if (all_kept_.fetch_add(whole, std::memory_order_relaxed) + whole <=
        bound_.load(std::memory_order_relaxed))
      return true;
    all_kept_.fetch_sub(whole, std::memory_order_relaxed);
    return false;
  }
  static void release(Kept* block) {
    all_kept_.fetch_sub(block->whole, std::memory_order_relaxed);
#ifdef QUELMAR_ARENA_POISONS
    ASAN_UNPOISON_MEMORY_REGION(block, block->whole);
#endif
    ::operator delete(static_cast<void*>(block));
  }

  // The bytes kept on every thread. Never past the bound: a block refused
  // is counted for a moment before it is taken off again, and another
  // thread that gives one back then may find no room.
  static inline std::atomic<std::size_t> all_kept_{0};
  static inline std::atomic<std::size_t> bound_{kMostKeptBytes};

 public:
  // Set once the thread's kept blocks went (its thread-locals are destroyed
  // before the program's static objects): an arena that goes after them
  // gives its blocks back to the heap, and takes new ones from there.
  static inline thread_local constinit bool gone_ = false;

 private:
  Kept* head_ = nullptr;
  std::size_t count_ = 0;
};

KeptBlocks& kept_blocks() {
  thread_local KeptBlocks kept;
  return kept;
}

}  // namespace

BlockArena::KeptBlocksBound::KeptBlocksBound(std::size_t most_bytes) noexcept
    : previous_(KeptBlocks::set_bound(most_bytes)) {}

BlockArena::KeptBlocksBound::~KeptBlocksBound() { (void)KeptBlocks::set_bound(previous_); }

std::size_t BlockArena::kept_bytes() noexcept { return KeptBlocks::kept_bytes(); }
std::size_t BlockArena::kept_bytes_bound() noexcept { return KeptBlocks::bound(); }

BlockArena::BlockArena(std::size_t first_block) noexcept
    : first_block_(std::max(first_block, kLeastBlock)) {}

BlockArena::~BlockArena() {
  KeptBlocks* kept = KeptBlocks::gone_ ? nullptr : &kept_blocks();
  while (blocks_ != nullptr) {
    Block* next = blocks_->next;
    if (kept)
      kept->give(blocks_, blocks_->whole);
    else
      ::operator delete(static_cast<void*>(blocks_));
    blocks_ = next;
  }
}

namespace {

char* align_up(char* p, std::size_t align) {
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  return reinterpret_cast<char*>((at + align - 1) & ~(std::uintptr_t{align} - 1));
}

}  // namespace

void* BlockArena::allocate_in_new_block(std::size_t bytes, std::size_t align) {
  const std::size_t size =
      reserved_ == 0 ? first_block_
                     : std::clamp(reserved_ / 8, std::min(first_block_, kMostBlock), kMostBlock);
  const std::size_t payload = std::max(size, bytes + align);
  QUELMAR_CHECK(payload <= (~std::size_t{0}) / 2, "an arena block fits in memory");
  const std::size_t whole = sizeof(Block) + payload;
  // A block kept from an arena gone serves as one of this size: the arena
  // uses no more of it than it asked for, so that where its requests lie,
  // and what it says it holds, are what a block fresh from the heap gives.
  std::size_t got = whole;
  void* memory = KeptBlocks::gone_ ? nullptr : kept_blocks().take(whole, got);
  if (memory == nullptr) memory = ::operator new(whole);
  auto* block = static_cast<Block*>(memory);
  block->whole = got;
  reserved_ += whole;
  char* start = reinterpret_cast<char*>(block) + sizeof(Block);
  char* at = align_up(start, align);
  if (payload > size && blocks_ != nullptr) {
    // A request larger than a block gets one of its own, kept behind the
    // current block, which goes on serving the small ones.
    block->next = blocks_->next;
    blocks_->next = block;
    return at;
  }
  block->next = blocks_;
  blocks_ = block;
  cursor_ = at + bytes;
  end_ = start + payload;
  return at;
}

}  // namespace quelmar
