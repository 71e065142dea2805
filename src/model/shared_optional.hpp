#pragma once

// An optional value held out of line and shared by copies until one of them
// is written: the parts that only some elements have (a wall's line, an
// instance's insertion point), which the elements as read and the editable
// copy of them hold alike. Held in place, they were a third of every
// element's map node, in both maps, for the many elements without one.
//
// It reads as a std::optional: `has_value`, `*`, `->`, `value`, `value_or`,
// and all reads are const, so a read never copies nor writes the holder (two
// threads may read one element through `Element&`). Writes go through
// `edit()`, as with SharedList: it first makes the value this holder's alone
// (copied if another holds it), so that a write through one copy never shows
// in another. Its reference is not to be held across a copy of the holder:
// the copy shares the block, and a later write through that reference would
// show in both. Assigning a value or `std::nullopt` gives this holder a value
// of its own or none.
//
// Two holders of one block compare equal without comparing the values, as
// SharedList does: a NaN then equals itself, where two std::optionals of it
// would not. A holder moved from is empty, unlike a std::optional, which
// keeps a moved-from value.
//
// Copies may be read on any thread; a holder is written by one thread at a
// time, as a std::optional is. One word: null for no value.

#include <atomic>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

#include "quelmar/base/check.hpp"
#include "src/json/optional_like.hpp"

namespace dorvek {

template <class T>
class SharedOptional {
 public:
  using value_type = T;

  SharedOptional() noexcept = default;
  SharedOptional(std::nullopt_t) noexcept {}  // NOLINT(google-explicit-constructor)
  // Implicit, as a std::optional is made from its value or from another.
  SharedOptional(T value)  // NOLINT(google-explicit-constructor)
      : block_(new Block(std::move(value))) {}
  SharedOptional(std::optional<T> value)  // NOLINT(google-explicit-constructor)
      : block_(value ? new Block(std::move(*value)) : nullptr) {}
  SharedOptional(const SharedOptional& other) noexcept : block_(other.block_) { retain(); }
  SharedOptional(SharedOptional&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  SharedOptional& operator=(SharedOptional other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~SharedOptional() { release(); }

  bool has_value() const noexcept { return block_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }

  const T& operator*() const { return held().value; }
  const T* operator->() const { return &held().value; }
  const T& value() const { return held().value; }
  // The value as this holder's alone, to be written; not to be held across a
  // copy of the holder. An empty holder aborts, as reading it does: every
  // writer edits a value it has just seen present, and a value made up here
  // would be a wrong one written silently.
  T& edit() { return own(); }
  template <class U>
  T value_or(U&& fallback) const {
    return block_ ? block_->value : static_cast<T>(std::forward<U>(fallback));
  }

  template <class... Args>
  T& emplace(Args&&... args) {
    *this = SharedOptional(T(std::forward<Args>(args)...));
    return block_->value;
  }
  void reset() noexcept {
    release();
    block_ = nullptr;
  }

  // Implicit, so that the value is handed on where a std::optional is taken.
  operator std::optional<T>() const {  // NOLINT(google-explicit-constructor)
    return block_ ? std::optional<T>(block_->value) : std::nullopt;
  }

  // Whether the two hold one value (for tests of what is shared).
  bool shares_with(const SharedOptional& other) const {
    return block_ != nullptr && block_ == other.block_;
  }

  friend bool operator==(const SharedOptional& a, const SharedOptional& b) {
    if (a.block_ == b.block_) return true;
    return a.block_ != nullptr && b.block_ != nullptr && a.block_->value == b.block_->value;
  }
  friend bool operator==(const SharedOptional& a, std::nullopt_t) { return !a.has_value(); }
  friend bool operator==(const SharedOptional& a, const T& b) {
    return a.has_value() && a.block_->value == b;
  }
  friend bool operator==(const SharedOptional& a, const std::optional<T>& b) {
    return b ? a == *b : !a.has_value();
  }

 private:
  struct Block {
    explicit Block(T made) : value(std::move(made)) {}
    std::atomic<std::size_t> references{1};
    T value;
  };

  const Block& held() const {
    QUELMAR_CHECK(block_ != nullptr, "the value of an empty optional is read");
    return *block_;
  }
  T& own() {
    QUELMAR_CHECK(block_ != nullptr, "the value of an empty optional is written");
    if (block_->references.load(std::memory_order_acquire) != 1) {
      Block* alone = new Block(block_->value);
      release();
      block_ = alone;
    }
    return block_->value;
  }
  void retain() const {
    if (block_ != nullptr) block_->references.fetch_add(1, std::memory_order_relaxed);
  }
  void release() {
    if (block_ != nullptr && block_->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete block_;
  }

  Block* block_ = nullptr;
};

}  // namespace dorvek

// Read and written as an optional by the record readers and writers.
template <class T>
struct dorvek::json::IsOptional<dorvek::SharedOptional<T>> : std::true_type {};
