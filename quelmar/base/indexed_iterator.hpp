#pragma once

// A random-access iterator over a list read by index (`list[i]`, giving a
// const T&): for lists whose items are not kept in one array, so that they
// still work with range-for and the standard algorithms.

#include <compare>
#include <cstddef>
#include <iterator>

namespace quelmar {

template <class List, class T>
class IndexedIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using iterator_concept = std::random_access_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = const T*;
  using reference = const T&;

  IndexedIterator() = default;
  IndexedIterator(const List* list, std::size_t at) : list_(list), at_(at) {}
  reference operator*() const { return (*list_)[at_]; }
  pointer operator->() const { return &(*list_)[at_]; }
  reference operator[](difference_type n) const { return (*list_)[at_ + n]; }
  IndexedIterator& operator++() { return ++at_, *this; }
  IndexedIterator operator++(int) { return {list_, at_++}; }
  IndexedIterator& operator--() { return --at_, *this; }
  IndexedIterator operator--(int) { return {list_, at_--}; }
  IndexedIterator& operator+=(difference_type n) { return at_ += n, *this; }
  IndexedIterator& operator-=(difference_type n) { return at_ -= n, *this; }
  friend IndexedIterator operator+(IndexedIterator it, difference_type n) { return it += n; }
  friend IndexedIterator operator+(difference_type n, IndexedIterator it) { return it += n; }
  friend IndexedIterator operator-(IndexedIterator it, difference_type n) { return it -= n; }
  friend difference_type operator-(const IndexedIterator& a, const IndexedIterator& b) {
    return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
  }
  friend bool operator==(const IndexedIterator& a, const IndexedIterator& b) {
    return a.at_ == b.at_;
  }
  friend auto operator<=>(const IndexedIterator& a, const IndexedIterator& b) {
    return a.at_ <=> b.at_;
  }

 private:
  const List* list_ = nullptr;
  std::size_t at_ = 0;
};

}  // namespace quelmar
