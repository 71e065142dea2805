#pragma once

// A mesh's material runs, read and written as a std::vector of them is.
// Nearly every mesh has one run (a wall's, a door panel's): kept in a vector,
// that one run was a heap block of its own for each of the hundreds of
// thousands of meshes a large project keeps, as many blocks as their
// positions. One run lives in the holder itself; a second moves them all to
// the heap. The holder is as large as a vector (24 bytes).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quelmar {

// The element id of "no material".
inline constexpr std::int64_t kNoMaterial = -1;

struct MaterialRun {
  std::uint32_t first_vertex = 0;  // the vertex count of the mesh when the run began
  std::int64_t material_id = kNoMaterial;

  friend bool operator==(const MaterialRun&, const MaterialRun&) = default;
};

class MaterialRuns {
 public:
  using value_type = MaterialRun;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = MaterialRun&;
  using const_reference = const MaterialRun&;
  using iterator = MaterialRun*;
  using const_iterator = const MaterialRun*;

  MaterialRuns() = default;
  MaterialRuns(std::initializer_list<MaterialRun> runs) { assign(runs.begin(), runs.end()); }
  // Implicit, so that runs are given where a std::vector of them is.
  MaterialRuns(const std::vector<MaterialRun>& runs)  // NOLINT(google-explicit-constructor)
  {
    assign(runs.begin(), runs.end());
  }
  MaterialRuns(const MaterialRuns& other) { assign(other.begin(), other.end()); }
  MaterialRuns(MaterialRuns&& other) noexcept { take(other); }
  MaterialRuns& operator=(const MaterialRuns& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  MaterialRuns& operator=(MaterialRuns&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  MaterialRuns& operator=(std::initializer_list<MaterialRun> runs) {
    assign(runs.begin(), runs.end());
    return *this;
  }
  ~MaterialRuns() { release(); }

  // A copy as a std::vector, for a reader that keeps one.
  operator std::vector<MaterialRun>() const {  // NOLINT(google-explicit-constructor)
    return {begin(), end()};
  }

  MaterialRun* data() { return inline_room() ? &one_ : many_; }
  const MaterialRun* data() const { return inline_room() ? &one_ : many_; }
  iterator begin() { return data(); }
  iterator end() { return data() + size_; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size_; }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  size_type size() const { return size_; }
  size_type capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  MaterialRun& operator[](size_type i) { return data()[i]; }
  const MaterialRun& operator[](size_type i) const { return data()[i]; }
  MaterialRun& front() { return data()[0]; }
  const MaterialRun& front() const { return data()[0]; }
  MaterialRun& back() { return data()[size_ - 1]; }
  const MaterialRun& back() const { return data()[size_ - 1]; }

  // Taken by value: a run of this very list stays good as the room moves.
  void push_back(MaterialRun run) {
    if (size_ == capacity_) move_to_room(2 * static_cast<size_type>(capacity_));
    data()[size_++] = run;
  }
  // Exactly `n`, as a vector's reserve.
  void reserve(size_type n) {
    if (n > capacity_) move_to_room(n);
  }
  void clear() { size_ = 0; }
  // Gives back room past the end: one run goes back into the holder.
  void shrink_to_fit() {
    if (size_ != capacity_) move_to_room(size_);
  }
  template <std::forward_iterator It>
  void assign(It first, It last) {
    const auto n = static_cast<size_type>(std::distance(first, last));
    size_ = 0;
    reserve(n);
    std::copy(first, last, data());
    size_ = static_cast<std::uint32_t>(n);
  }

  friend bool operator==(const MaterialRuns& a, const MaterialRuns& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const MaterialRuns& a, const std::vector<MaterialRun>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  static constexpr std::uint32_t kInlineRuns = 1;
  static constexpr size_type kMostRuns = UINT32_MAX;

  bool inline_room() const { return capacity_ == kInlineRuns; }

  // Moves the runs into room for `n` of them: the holder's own for one,
  // else a heap block of exactly `n`.
  void move_to_room(size_type n) {
    n = std::max<size_type>(n, kInlineRuns);
    if (n == capacity_) return;
    if (n > kMostRuns) throw std::length_error("material runs past their count's range");
    std::allocator<MaterialRun> heap;
    if (n == kInlineRuns) {
      MaterialRun* old = many_;
      const MaterialRun kept = size_ != 0 ? old[0] : MaterialRun{};
      heap.deallocate(old, capacity_);
      one_ = kept;
    } else {
      MaterialRun* room = heap.allocate(n);
      std::uninitialized_copy(begin(), end(), room);
      release();
      many_ = room;
    }
    capacity_ = static_cast<std::uint32_t>(n);
  }

  void release() {
    if (!inline_room()) std::allocator<MaterialRun>().deallocate(many_, capacity_);
    capacity_ = kInlineRuns;
    one_ = MaterialRun{};
  }

  // Takes `other`'s runs, leaving it empty; this holder holds none.
  void take(MaterialRuns& other) {
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, kInlineRuns);
    if (inline_room())
      one_ = other.one_;
    else
      many_ = other.many_;
    other.one_ = MaterialRun{};
  }

  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = kInlineRuns;
  union {
    MaterialRun one_{};
    MaterialRun* many_;
  };
};

}  // namespace quelmar
