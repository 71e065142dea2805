#pragma once

// A list whose items are kept in three runs: first the ones it holds alone,
// then up to two runs it may share, copy-on-write, with other lists (see
// SharedList). For lists that mostly repeat one another but for a few items
// of their own: the property lists of a large model's elements, where the
// elements of one type and kind have the same class, level, family, type
// properties and often the same parameters, and only their ElementId is
// their own. Held apart, those lists were half the size of the file again.
//
// Read as one sequence: iteration, indexing, size and equality see the
// items in order wherever they are kept, so two lists are equal when their
// items are, however each is split. Every write goes through `edit()`,
// which first makes the whole list this holder's alone in one vector, or
// through a member built on it. Read on any thread; written by one thread
// at a time, as a std::vector is.

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

#include "quelmar/base/indexed_iterator.hpp"
#include "quelmar/base/shared_list.hpp"

namespace quelmar {

template <class T>
class SplitList {
 public:
  using value_type = T;
  using size_type = std::size_t;

  using const_iterator = IndexedIterator<SplitList, T>;
  using iterator = const_iterator;

  SplitList() = default;
  // Implicit, so that a list is given where a std::vector is.
  SplitList(std::vector<T> own) : own_(std::move(own)) {}  // NOLINT(google-explicit-constructor)
  SplitList(std::initializer_list<T> own) : own_(own) {}
  // `own` first, then `first` and `second`, which other lists may share.
  SplitList(std::vector<T> own, SharedList<T> first, SharedList<T> second = {})
      : own_(std::move(own)), shared_{std::move(first), std::move(second)} {}

  size_type size() const { return own_.size() + shared_[0].size() + shared_[1].size(); }
  bool empty() const { return own_.empty() && shared_[0].empty() && shared_[1].empty(); }
  const T& operator[](size_type i) const {
    if (i < own_.size()) return own_[i];
    i -= own_.size();
    if (i < shared_[0].size()) return shared_[0][i];
    return shared_[1][i - shared_[0].size()];
  }
  const T& front() const { return (*this)[0]; }
  const T& back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  // The items this list holds alone, and the runs it may share.
  const std::vector<T>& own() const { return own_; }
  const SharedList<T>& shared(std::size_t run) const { return shared_[run]; }

  // The whole list as this list's alone, in one vector.
  std::vector<T>& edit() {
    for (SharedList<T>& run : shared_) {
      if (run.empty()) continue;
      own_.insert(own_.end(), run.begin(), run.end());
      run.clear();
    }
    return own_;
  }
  void push_back(T item) { edit().push_back(std::move(item)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    return edit().emplace_back(std::forward<Args>(args)...);
  }
  void reserve(size_type n) { edit().reserve(n); }
  // The items it holds alone, taken out with their room, for a list made
  // from them anew; it keeps its shared runs.
  std::vector<T> take_own() { return std::exchange(own_, {}); }
  void clear() { *this = SplitList(); }
  // As std::erase_if on a vector: copies shared runs only when something goes.
  template <class Pred>
  friend size_type erase_if(SplitList& list, Pred pred) {
    for (const T& item : list)
      if (pred(item)) return std::erase_if(list.edit(), pred);
    return 0;
  }

  friend bool operator==(const SplitList& a, const SplitList& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!(a[i] == b[i])) return false;
    return true;
  }
  friend bool operator==(const SplitList& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < b.size(); ++i)
      if (!(a[i] == b[i])) return false;
    return true;
  }

 private:
  std::vector<T> own_;
  SharedList<T> shared_[2];
};

}  // namespace quelmar
