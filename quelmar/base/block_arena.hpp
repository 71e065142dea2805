#pragma once

// A bump arena: memory handed out from a few large blocks, given back all
// at once when the arena goes (kept, up to a bound, for the next arenas of
// the thread it goes on: block_arena.cpp). A decoded record's objects each
// hold a small array of fields; taken from the heap one by one, their
// allocation and release were a fifth of a project's open. Our own rather than
// std::pmr::monotonic_buffer_resource: a container that remembers a memory
// resource carries its pointer, and the field array's 8 extra bytes would
// grow every archive value by a fifth; an `ArenaVector` keeps one bit.
//
// Not thread-safe: one arena serves one decode on one thread. Whatever was
// placed in it must be gone (or never touched again) before the arena is.

#include <cstddef>
#include <cstdint>

#include "quelmar/base/check.hpp"

namespace quelmar {

class BlockArena {
 public:
  // `first_block` is the size of the first block, taken at the first
  // allocation; later blocks grow with what the arena already holds.
  explicit BlockArena(std::size_t first_block = kLeastBlock) noexcept;
  ~BlockArena();
  BlockArena(const BlockArena&) = delete;
  BlockArena& operator=(const BlockArena&) = delete;

  // `bytes` aligned to `align` (a power of two of at most
  // alignof(std::max_align_t)); never null. Always inlined up to a new
  // block: a decoder takes one array from it for every object it reads, and
  // the call cost as much as the bump itself; its loop is beyond what the
  // inliner grows a function by, so the hint alone left it a call.
  [[gnu::always_inline]] void* allocate(std::size_t bytes, std::size_t align) {
    QUELMAR_CHECK(align != 0 && (align & (align - 1)) == 0 && align <= alignof(std::max_align_t),
                  "an arena allocation's alignment is a power of two no larger than any scalar's");
    if (cursor_ != nullptr) {
      const auto at_bits =
          (reinterpret_cast<std::uintptr_t>(cursor_) + align - 1) & ~(std::uintptr_t{align} - 1);
      const auto end_bits = reinterpret_cast<std::uintptr_t>(end_);
      if (at_bits <= end_bits && end_bits - at_bits >= bytes) [[likely]] {
        char* at = cursor_ + (at_bits - reinterpret_cast<std::uintptr_t>(cursor_));
        cursor_ = at + bytes;
        return at;
      }
    }
    return allocate_in_new_block(bytes, align);
  }
  // Bytes of every block the arena took from the heap.
  std::size_t reserved_bytes() const { return reserved_; }

  static constexpr std::size_t kLeastBlock = 256;
  // Later blocks take an eighth of what the arena holds, up to this: the
  // room the last block leaves unused stays below a ninth of the arena and
  // this size. Records decode side by side on the pool, each in its arena,
  // so that room counts as many times as there are threads; a block more
  // costs one heap request in hundreds of arrays.
  static constexpr std::size_t kMostBlock = std::size_t{32} << 10;

  // While it lives, the blocks kept for later arenas are at most
  // `most_bytes` on all threads together (and never more than the arena's
  // own bound): kept blocks lie idle at the peak of an open once its
  // records are read, and an open of a small file bounds them by its size.
  // Blocks already kept past it stay kept until taken. Opens side by side
  // may leave the tighter bound when they end out of turn: it bounds a
  // cache only.
  class KeptBlocksBound {
   public:
    explicit KeptBlocksBound(std::size_t most_bytes) noexcept;
    ~KeptBlocksBound();
    KeptBlocksBound(const KeptBlocksBound&) = delete;
    KeptBlocksBound& operator=(const KeptBlocksBound&) = delete;

   private:
    std::size_t previous_;
  };
  // The bytes of the blocks kept now on all threads together, and the bound
  // on them.
  static std::size_t kept_bytes() noexcept;
  static std::size_t kept_bytes_bound() noexcept;

 private:
  struct Block;
  [[gnu::cold]] void* allocate_in_new_block(std::size_t bytes, std::size_t align);

  Block* blocks_ = nullptr;
  char* cursor_ = nullptr;
  char* end_ = nullptr;
  std::size_t first_block_;
  std::size_t reserved_ = 0;
};

}  // namespace quelmar
