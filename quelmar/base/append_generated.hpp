#pragma once

// Appending values made one by one from their index to a vector, written
// straight into the new elements: `resize` and then assigning them would
// first fill the new elements with zeros, a second pass over tables of
// megabytes (a large file's sector lists) that are about to be overwritten.

#include <compare>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace quelmar {

namespace detail {

// The values f(0), f(1), ... as a random-access range, so that
// `vector::insert` knows their count, grows once and constructs each new
// element from its value.
template <class F>
class GeneratedIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = decltype(std::declval<const F&>()(std::size_t{0}));
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = value_type;

  GeneratedIterator() = default;
  GeneratedIterator(const F* f, std::size_t i) : f_(f), i_(i) {}

  value_type operator*() const { return (*f_)(i_); }
  value_type operator[](difference_type n) const { return (*f_)(i_ + n); }
  GeneratedIterator& operator++() { return ++i_, *this; }
  GeneratedIterator operator++(int) { return {f_, i_++}; }
  GeneratedIterator& operator--() { return --i_, *this; }
  GeneratedIterator operator--(int) { return {f_, i_--}; }
  GeneratedIterator& operator+=(difference_type n) { return i_ += n, *this; }
  GeneratedIterator& operator-=(difference_type n) { return i_ -= n, *this; }
  friend GeneratedIterator operator+(GeneratedIterator it, difference_type n) { return it += n; }
  friend GeneratedIterator operator+(difference_type n, GeneratedIterator it) { return it += n; }
  friend GeneratedIterator operator-(GeneratedIterator it, difference_type n) { return it -= n; }
  friend difference_type operator-(const GeneratedIterator& a, const GeneratedIterator& b) {
    return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
  }
  friend bool operator==(const GeneratedIterator& a, const GeneratedIterator& b) {
    return a.i_ == b.i_;
  }
  friend auto operator<=>(const GeneratedIterator& a, const GeneratedIterator& b) {
    return a.i_ <=> b.i_;
  }

 private:
  const F* f_ = nullptr;
  std::size_t i_ = 0;
};

}  // namespace detail

// Appends f(0), ..., f(n - 1) to `out`.
template <class T, class A, class F>
void append_generated(std::vector<T, A>& out, std::size_t n, const F& f) {
  using It = detail::GeneratedIterator<F>;
  out.insert(out.end(), It(&f, 0), It(&f, n));
}

}  // namespace quelmar
