/*
 * Holds records in raw memory and constructs and destroys them slot by slot, spread over threads
 * when there are many. The first size_ slots hold live records, while allocated_ keeps the count
 * the memory was obtained with. Shrinking lowers only size_; release needs both counts.
 */
#include "src/model/wall_joints/joined_wall_block.hpp"

#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace dorvek {
namespace {

// Fewer records are made and dropped on the calling thread.
constexpr std::size_t kOnOneThread = 512;
// Small runs, so that a thread the system holds up holds up few records.
constexpr std::size_t kGrain = 64;

// f(k) for every k below n, on the pool for many.
template <typename F>
void for_each_record(std::size_t n, F&& f) {
  if (n < kOnOneThread) {
    for (std::size_t k = 0; k < n; ++k) f(k);
    return;
  }
  // Each k is visited once, so calls of f that touch only slot k need no lock.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, kGrain), [&](const auto& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k) f(k);
  });
}

JoinedWall* allocate(std::size_t n) {
  return n == 0 ? nullptr : std::allocator<JoinedWall>().allocate(n);
}

}  // namespace

JoinedWallBlock::JoinedWallBlock(std::size_t n) : data_(allocate(n)), size_(n), allocated_(n) {
  for_each_record(n, [&](std::size_t k) { std::construct_at(data_ + k); });
}

JoinedWallBlock::JoinedWallBlock(std::size_t n, JoinedWall (*make)(void*, std::size_t),
                                 void* context)
    : data_(allocate(n)), size_(n), allocated_(n) {
  for_each_record(n, [&](std::size_t k) { std::construct_at(data_ + k, make(context, k)); });
}

JoinedWallBlock::JoinedWallBlock(std::vector<JoinedWall>&& walls)
    : data_(allocate(walls.size())), size_(walls.size()), allocated_(walls.size()) {
  for_each_record(size_, [&](std::size_t k) { std::construct_at(data_ + k, std::move(walls[k])); });
  walls.clear();
}

JoinedWallBlock::JoinedWallBlock(JoinedWallBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      allocated_(std::exchange(other.allocated_, 0)) {}

JoinedWallBlock& JoinedWallBlock::operator=(JoinedWallBlock&& other) noexcept {
  if (this != &other) {
    // The old records go before the pointer is overwritten; without the self test this would
    // destroy the very records to be kept.
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    allocated_ = std::exchange(other.allocated_, 0);
  }
  return *this;
}

JoinedWallBlock::~JoinedWallBlock() { release(); }

void JoinedWallBlock::shrink(std::size_t n) {
  // A larger n would make the unsigned size_ - n wrap round.
  if (n > size_) std::abort();
  // Going from 1000 records to 400 destroys slots 400 to 999; those 600 are enough for the pool.
  for_each_record(size_ - n, [&](std::size_t k) { std::destroy_at(data_ + n + k); });
  size_ = n;
}

void JoinedWallBlock::release() {
  if (data_ == nullptr) return;
  for_each_record(size_, [&](std::size_t k) { std::destroy_at(data_ + k); });
  // The allocator must get back the count it was asked for, which after a shrink is more than
  // size_.
  std::allocator<JoinedWall>().deallocate(data_, allocated_);
  data_ = nullptr;
  size_ = allocated_ = 0;
}

}  // namespace dorvek
