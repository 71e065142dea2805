#pragma once

// A vector whose storage is either the heap's, as std::vector's, or a
// `BlockArena`'s, taken once by `reserve_in` where a decoder sizes it. 16
// bytes: a pointer, the size and the capacity, whose top bit says where
// the storage lies. Arena storage is never given back by the vector: its
// elements are destroyed in place and the arena frees the block. Growing
// past arena storage moves the elements to the heap.
//
// Copies always go to the heap, so a copy of a record decoded in an arena
// outlives the arena. A move takes the storage where it lies: a value moved
// out of an arena's record is only good while that arena lives, which is
// why such records are handed out as `const` (`ArenaDecodedRecord`).

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "quelmar/base/block_arena.hpp"
#include "quelmar/base/check.hpp"

namespace quelmar {

template <class T>
class ArenaVector {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  // The room a full list of `size` elements in `capacity` grows to: twice
  // as much, and at least one more and four. Lists grown together beside
  // one appended to keep to it.
  static std::size_t doubled_room(std::size_t capacity, std::size_t size) {
    return std::max<std::size_t>(capacity * 2, std::max<std::size_t>(size + 1, 4));
  }

  ArenaVector() noexcept = default;
  ArenaVector(std::initializer_list<T> items) { append_range(items.begin(), items.end()); }
  template <std::input_iterator It>
  ArenaVector(It first, It last) {
    append_range(first, last);
  }
  ArenaVector(const ArenaVector& other) { append_range(other.begin(), other.end()); }
  // From a std::vector, on the heap: code that builds items there (an edit,
  // an encoder's input, a test) hands them over as they are.
  ArenaVector(const std::vector<T>& items) { append_range(items.begin(), items.end()); }
  ArenaVector(std::vector<T>&& items) {
    reserve(items.size());
    for (T& item : items) emplace_back(std::move(item));
  }
  // A heap copy as a std::vector, for code that keeps the items apart
  // from the record they came from.
  operator std::vector<T>() const { return std::vector<T>(begin(), end()); }
  ArenaVector(ArenaVector&& other) noexcept
      : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = 0;
    other.capacity_ = 0;
  }
  // Through a temporary: the source may be part of an element of this one
  // (an object's fields replaced by those of an object it holds).
  ArenaVector& operator=(const ArenaVector& other) {
    if (this != &other) {
      ArenaVector copy(other);
      swap(copy);
    }
    return *this;
  }
  ArenaVector& operator=(ArenaVector&& other) noexcept {
    if (this != &other) {
      ArenaVector taken(std::move(other));
      swap(taken);
    }
    return *this;
  }
  ArenaVector& operator=(std::initializer_list<T> items) {
    ArenaVector copy(items);
    swap(copy);
    return *this;
  }
  ~ArenaVector() {
    destroy_elements(data_, size_);
    release();
  }

  void swap(ArenaVector& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }
  friend void swap(ArenaVector& a, ArenaVector& b) noexcept { a.swap(b); }

  iterator begin() noexcept { return data_; }
  iterator end() noexcept { return data_ + size_; }
  const_iterator begin() const noexcept { return data_; }
  const_iterator end() const noexcept { return data_ + size_; }
  const_iterator cbegin() const noexcept { return data_; }
  const_iterator cend() const noexcept { return data_ + size_; }
  reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
  const_reverse_iterator crbegin() const noexcept { return rbegin(); }
  const_reverse_iterator crend() const noexcept { return rend(); }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::size_t capacity() const noexcept { return capacity_ & kCapacityMask; }
  // The storage lies in an arena.
  bool in_arena() const noexcept { return (capacity_ & kInArena) != 0; }
  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }

  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& at(std::size_t i) {
    QUELMAR_CHECK(i < size_, "an element asked for by position exists");
    return data_[i];
  }
  const T& at(std::size_t i) const {
    QUELMAR_CHECK(i < size_, "an element asked for by position exists");
    return data_[i];
  }
  T& front() { return data_[0]; }
  const T& front() const { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }

  // Room for `n` elements on the heap (or where the storage lies, when it
  // has that room already).
  void reserve(std::size_t n) {
    if (n > capacity()) move_to(allocate_heap(n), n);
  }
  // Room for `n` elements in `arena`, for a vector that holds no storage
  // yet; otherwise as `reserve`.
  void reserve_in(BlockArena& arena, std::size_t n) {
    if (n == 0) return;
    if (data_ != nullptr) return reserve(n);
    check_count(n);
    data_ = static_cast<T*>(arena.allocate(n * sizeof(T), alignof(T)));
    capacity_ = static_cast<std::uint32_t>(n) | kInArena;
  }
  // Room for `n` elements in `arena`, wherever the storage lies now: the
  // elements move there; storage the vector held in an arena stays behind
  // for the arena to free, heap storage is given back. For the lists an
  // arena's owner fills together and drops with it.
  void grow_in(BlockArena& arena, std::size_t n) {
    if (n <= capacity()) return;
    check_count(n);
    move_to(static_cast<T*>(arena.allocate(n * sizeof(T), alignof(T))), n);
    capacity_ |= kInArena;
  }
  void shrink_to_fit() {
    if (in_arena() || capacity() == size_) return;
    if (size_ == 0) {
      release();
      data_ = nullptr;
      capacity_ = 0;
      return;
    }
    move_to(allocate_heap(size_), size_);
  }

  // Inlined up to a grow, which is a cold call: with the grow inlined too,
  // an append was too large for the inliner in a decoder's loop, and each
  // of its appends into a list with room was a call of its own.
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size_ < capacity()) [[likely]] {
      T* at = std::construct_at(data_ + size_, std::forward<Args>(args)...);
      ++size_;
      return *at;
    }
    return grow_and_emplace(std::forward<Args>(args)...);
  }
  // An append into room the caller has made for it beforehand (`reserve`,
  // `reserve_in`) and checked once for all it appends so: no test of the
  // room, and inlined wherever it is called, where a decoder's loop
  // appending a few numbers to each of many small lists found the general
  // append, test and all, called out of line.
  template <class... Args>
  [[gnu::always_inline]] T& emplace_back_in_room(Args&&... args) {
#ifndef NDEBUG
    // The promise of room is the caller's alone; a debug build holds it to
    // it, where a release one would write past the list's end.
    QUELMAR_CHECK(size_ < capacity(), "an append in room has the room");
#endif
    T* at = std::construct_at(data_ + size_, std::forward<Args>(args)...);
    ++size_;
    return *at;
  }
  // As `emplace_back_in_room`, for a caller that knows the size is `size`:
  // lists kept to one length, appended to one after the other for every
  // object a decoder reads. Each element made may write where the compiler
  // cannot tell from the list's size (a list of lists), so each append
  // loaded its size again, and added one to it, after the one before.
  template <class... Args>
  [[gnu::always_inline]] T& emplace_back_in_room_at(std::size_t size, Args&&... args) {
#ifndef NDEBUG
    QUELMAR_CHECK(size == size_ && size_ < capacity(), "an append at the size has the room");
#endif
    T* at = std::construct_at(data_ + size, std::forward<Args>(args)...);
    size_ = static_cast<std::uint32_t>(size + 1);
    return *at;
  }
  // An element made at `at`, in room made for it, past the elements, with
  // the size left as it is: a run of appends whose caller counts them
  // itself and ends the list past them once (`end_at`), or lists filled in
  // step with another that alone counts them meanwhile. Each append that
  // stored the size again was a store (and often a reload) for every
  // pointer and every object a decoder reads.
  template <class... Args>
  [[gnu::always_inline]] T& construct_in_room(std::size_t at, Args&&... args) {
#ifndef NDEBUG
    QUELMAR_CHECK(at >= size_ && at < capacity(), "an element made in room has the room");
#endif
    return *std::construct_at(data_ + at, std::forward<Args>(args)...);
  }
  // The list ends at `n`, within its room: every element up to it was made
  // there (`construct_in_room`), none past the size is given up.
  void end_at(std::size_t n) noexcept {
#ifndef NDEBUG
    QUELMAR_CHECK(n >= size_ && n <= capacity(), "a list ends within its room");
#endif
    size_ = static_cast<std::uint32_t>(n);
  }
  void push_back(const T& value) { emplace_back(value); }
  void push_back(T&& value) { emplace_back(std::move(value)); }
  // The `n` elements `make(0)` .. `make(n - 1)` appended after one check of
  // the room: appended one by one, each checked the room again and reloaded
  // the size stored a moment before (a record's lists of children, filled
  // for every object decoded).
  //
  // Room short of `n` grows as `emplace_back` grows, to twice the capacity
  // at least: grown to the exact count, a run of short appends to a full
  // list moved it whole for each. (A decoder that knows the count sizes the
  // list first, in its arena, and never grows here.) The size is raised by
  // what was made even when a making throws, so that the elements made
  // before it are destroyed with the list rather than lost.
  template <class Make>
  void append_made(std::size_t n, Make&& make) {
    if (n > capacity() - size_) [[unlikely]]
      grow_for(n);
    T* const at = data_ + size_;
    struct RaiseSize {
      std::uint32_t& size;
      std::size_t made = 0;
      ~RaiseSize() { size += static_cast<std::uint32_t>(made); }
    } raise{size_};
    for (; raise.made < n; ++raise.made) std::construct_at(at + raise.made, make(raise.made));
  }
  void pop_back() {
    --size_;
    std::destroy_at(data_ + size_);
  }
  void clear() noexcept {
    destroy_elements(data_, size_);
    size_ = 0;
  }
  // Lets go of arena storage without running the elements' destructors:
  // for an owner that knows nothing in them holds storage outside the
  // arena, which frees the block. A decoded record's teardown otherwise
  // visits every list, object and string it holds. Storage on the heap is
  // kept, and destroyed as usual.
  void forget_arena_elements() noexcept {
    if (!in_arena()) return;
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
  }
  // The elements of `other`, which lie in an arena, read through this one
  // as well rather than copied: for two lists an owner fills once and then
  // only reads, which hold the same elements (a walked record's children of
  // an object and its pointers' targets, where each pointer introduced an
  // object of its own). This one holds no storage before; its room is its
  // elements, so that an append moves them to the heap. An element changed
  // in place, or an erase, changes both. Only for elements without destructors: both
  // lists end their lives.
  void share_arena_elements(
      const ArenaVector& other) noexcept requires std::is_trivially_destructible_v<T> {
    QUELMAR_CHECK(data_ == nullptr && other.in_arena(),
                  "elements are shared into an empty list from an arena's");
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.size_ | kInArena;
  }
  // Ends the elements' lives without running their destructors and gives
  // heap storage back: for an owner that knows none of them holds storage
  // of its own (its arena holds all they point to). A record's list of
  // objects, each with its field list in the arena, goes in one step
  // rather than in a visit of every object.
  void drop_elements() noexcept {
    release();
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
  }
  void resize(std::size_t n) {
    if (n < size_) return truncate(n);
    reserve(n);
    while (size_ < n) emplace_back();
  }
  void resize(std::size_t n, const T& value) {
    if (n < size_) return truncate(n);
    const T copy = value;
    reserve(n);
    while (size_ < n) emplace_back(copy);
  }

  template <class... Args>
  iterator emplace(const_iterator pos, Args&&... args) {
    const std::size_t at = static_cast<std::size_t>(pos - data_);
    emplace_back(std::forward<Args>(args)...);
    std::rotate(data_ + at, data_ + size_ - 1, data_ + size_);
    return data_ + at;
  }
  iterator insert(const_iterator pos, const T& value) { return emplace(pos, value); }
  iterator insert(const_iterator pos, T&& value) { return emplace(pos, std::move(value)); }
  // Through a copy of the range first: it may be part of this vector.
  template <std::input_iterator It>
  iterator insert(const_iterator pos, It first, It last) {
    const std::size_t at = static_cast<std::size_t>(pos - data_);
    ArenaVector items(first, last);
    reserve(size_ + items.size());
    const std::size_t before = size_;
    for (T& item : items) emplace_back(std::move(item));
    std::rotate(data_ + at, data_ + before, data_ + size_);
    return data_ + at;
  }
  iterator insert(const_iterator pos, std::initializer_list<T> items) {
    return insert(pos, items.begin(), items.end());
  }
  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    T* from = data_ + (first - data_);
    T* to = data_ + (last - data_);
    if (from != to) truncate(static_cast<std::size_t>(std::move(to, end(), from) - data_));
    return from;
  }
  template <std::input_iterator It>
  void assign(It first, It last) {
    ArenaVector items(first, last);
    swap(items);
  }
  void assign(std::size_t n, const T& value) {
    ArenaVector items;
    items.resize(n, value);
    swap(items);
  }

  friend bool operator==(const ArenaVector& a, const ArenaVector& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const ArenaVector& a, const std::vector<T>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  static constexpr std::uint32_t kInArena = std::uint32_t{1} << 31;
  static constexpr std::uint32_t kCapacityMask = kInArena - 1;

  // An element type may tell, by `holds_nothing_to_release()`, which of
  // its elements need no destructor run: a decoded object's fields are
  // mostly numbers and pointers, and the teardown of a large record called
  // a field's destructor (a visit of its value) for each of them.
  static void destroy_elements(T* first, std::size_t n) noexcept {
    if constexpr (requires(const T& t) {
                    { t.holds_nothing_to_release() }
                    noexcept->std::same_as<bool>;
                  }) {
      for (std::size_t i = 0; i < n; ++i)
        if (!first[i].holds_nothing_to_release()) std::destroy_at(first + i);
    } else {
      std::destroy_n(first, n);
    }
  }
  static void check_count(std::size_t n) {
    QUELMAR_CHECK(n <= kCapacityMask, "an arena vector holds fewer than 2^31 elements");
  }
  static T* allocate_heap(std::size_t n) {
    check_count(n);
    return std::allocator<T>{}.allocate(n);
  }
  void release() noexcept {
    if (data_ != nullptr && !in_arena()) std::allocator<T>{}.deallocate(data_, capacity());
  }
  // Moves the elements to `fresh`, room for `n`, and gives the old storage
  // back (unless an arena holds it).
  void move_to(T* fresh, std::size_t n) {
    std::uninitialized_move_n(data_, size_, fresh);
    destroy_elements(data_, size_);
    release();
    data_ = fresh;
    capacity_ = static_cast<std::uint32_t>(n);
  }
  // The new element is made before the old ones move: its arguments may be
  // among them. Out of line, and cold: see `emplace_back`.
  template <class... Args>
  [[gnu::noinline, gnu::cold]] T& grow_and_emplace(Args&&... args) {
    const std::size_t n = doubled_room(capacity(), size_);
    T* fresh = allocate_heap(n);
    std::construct_at(fresh + size_, std::forward<Args>(args)...);
    move_to(fresh, n);
    ++size_;
    return data_[size_ - 1];
  }
  // Room for `n` elements more, out of line: see `append_made`.
  [[gnu::noinline, gnu::cold]] void grow_for(std::size_t n) {
    // Doubled no further than the most a vector holds, which the count
    // asked for itself may still pass (and is refused).
    const std::size_t doubled = std::min<std::size_t>(capacity() * 2, kCapacityMask);
    const std::size_t room = std::max({std::size_t{size_} + n, doubled, std::size_t{4}});
    move_to(allocate_heap(room), room);
  }
  void truncate(std::size_t n) {
    destroy_elements(data_ + n, size_ - n);
    size_ = static_cast<std::uint32_t>(n);
  }
  template <class It>
  void append_range(It first, It last) {
    if constexpr (std::forward_iterator<It>)
      reserve(static_cast<std::size_t>(std::distance(first, last)));
    for (; first != last; ++first) emplace_back(*first);
  }

  T* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;  // top bit: the storage lies in an arena
};

// As std::erase_if for std::vector.
template <class T, class Pred>
std::size_t erase_if(ArenaVector<T>& v, Pred pred) {
  auto kept = std::remove_if(v.begin(), v.end(), pred);
  const auto removed = static_cast<std::size_t>(v.end() - kept);
  v.erase(kept, v.end());
  return removed;
}

}  // namespace quelmar
