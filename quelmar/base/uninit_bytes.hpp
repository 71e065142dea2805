#pragma once

// A byte vector whose growth leaves the new bytes as they come from the
// allocator instead of zeroing them: for buffers that are sized first and
// then written whole (encoded blocks), where a zero fill of megabytes is
// only a second pass over memory that is about to be overwritten; and for
// rooms of other trivial types whose every item is written before it is
// read (a face loop's points), grown without a zero fill of their own.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace quelmar {

template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  using std::allocator<T>::allocator;
  // Value-initialisation (`resize(n)`, `vector(n)`) becomes default
  // initialisation, which for bytes writes nothing; any other construction
  // is the allocator's own.
  template <class U>
  void construct(U* p) noexcept(noexcept(::new (static_cast<void*>(p)) U)) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    std::construct_at(p, std::forward<Args>(args)...);
  }
};

using UninitBytes = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;

}  // namespace quelmar
