#include "quelmar/base/block_arena.hpp"

#include <algorithm>
#include <cstdint>
#include <new>

#include "quelmar/base/check.hpp"

namespace quelmar {

// Each block starts with this header; its memory follows, aligned for any
// scalar.
struct alignas(std::max_align_t) BlockArena::Block {
  Block* next;
};

BlockArena::BlockArena(std::size_t first_block) noexcept
    : first_block_(std::max(first_block, kLeastBlock)) {}

BlockArena::~BlockArena() {
  while (blocks_ != nullptr) {
    Block* next = blocks_->next;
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
  auto* block = static_cast<Block*>(::operator new(whole));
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
