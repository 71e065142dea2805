#pragma once

// The join records of a level, made and dropped on the pool. A level holds
// thousands of them, a few hundred bytes each: a vector of them is built
// and torn down by one thread, and for a level that took about a tenth of
// joining it, while every record already is one task's alone.

#include <cstddef>
#include <span>
#include <type_traits>
#include <vector>

#include "src/model/wall_joints/joined_wall.hpp"

namespace dorvek {

class JoinedWallBlock {
 public:
  JoinedWallBlock() = default;
  // n records as JoinedWall{} makes them.
  explicit JoinedWallBlock(std::size_t n);
  // n records, the k-th made in place as make(k) returns it, on the pool
  // for many (make is called from many threads at once).
  template <typename Make>
  JoinedWallBlock(std::size_t n, Make&& make)
      : JoinedWallBlock(n, &call<std::remove_reference_t<Make>>, &make) {}
  // The walls moved in.
  explicit JoinedWallBlock(std::vector<JoinedWall>&& walls);
  JoinedWallBlock(JoinedWallBlock&& other) noexcept;
  JoinedWallBlock& operator=(JoinedWallBlock&& other) noexcept;
  JoinedWallBlock(const JoinedWallBlock&) = delete;
  JoinedWallBlock& operator=(const JoinedWallBlock&) = delete;
  ~JoinedWallBlock();

  std::size_t size() const { return size_; }
  JoinedWall& operator[](std::size_t k) { return data_[k]; }
  const JoinedWall& operator[](std::size_t k) const { return data_[k]; }
  std::span<JoinedWall> records() { return {data_, size_}; }
  std::span<const JoinedWall> records() const { return {data_, size_}; }
  // Drops the records from n on; n beyond the size aborts.
  void shrink(std::size_t n);

 private:
  template <typename Make>
  static JoinedWall call(void* make, std::size_t k) {
    return (*static_cast<Make*>(make))(k);
  }
  JoinedWallBlock(std::size_t n, JoinedWall (*make)(void*, std::size_t), void* context);
  void release();
  JoinedWall* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t allocated_ = 0;
};

}  // namespace dorvek
