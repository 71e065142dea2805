#pragma once

// A list that copies share until one of them is written: an element's
// parameters, which the document's element facts, the editor's elements and
// the copy of them as read (kept to tell what an edit changed) all hold.
// Held apart, each element's parameters were kept three times over, the
// largest part of what an open project kept. Copying one allocates nothing;
// it counts one reference.
//
// Reading goes through const access only (iteration gives const elements),
// so that reading never copies; every write goes through a member that first
// makes the list this holder's alone (`edit()`, `push_back`, `erase`, ...).
// A list that no other holder shares is written in place. An iterator taken
// before a copy of the holder was made must not be written through: there is
// no such iterator, as iteration is const.
//
// Copies may be read on any thread; a holder is written by one thread at a
// time, as a std::vector is. One word: null for the empty list.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

namespace quelmar {

template <class T>
class SharedList {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = const T&;
  using const_reference = const T&;
  using const_iterator = typename std::vector<T>::const_iterator;
  using iterator = const_iterator;

  SharedList() = default;
  // Implicit, so that a list is given where a std::vector is.
  SharedList(std::vector<T> items)  // NOLINT(google-explicit-constructor)
      : block_(items.empty() ? nullptr : new Block(std::move(items))) {}
  SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}
  template <std::input_iterator It>
  SharedList(It first, It last) : SharedList(std::vector<T>(first, last)) {}
  SharedList(const SharedList& other) noexcept : block_(other.block_) { retain(); }
  SharedList(SharedList&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  SharedList& operator=(const SharedList& other) noexcept {
    SharedList copy(other);
    std::swap(block_, copy.block_);
    return *this;
  }
  SharedList& operator=(SharedList&& other) noexcept {
    SharedList taken(std::move(other));
    std::swap(block_, taken.block_);
    return *this;
  }
  SharedList& operator=(std::vector<T> items) { return *this = SharedList(std::move(items)); }
  SharedList& operator=(std::initializer_list<T> items) { return *this = SharedList(items); }
  ~SharedList() { release(); }

  const std::vector<T>& items() const { return block_ ? block_->items : empty_items(); }
  operator const std::vector<T>&() const { return items(); }  // NOLINT(google-explicit-constructor)

  const_iterator begin() const { return items().begin(); }
  const_iterator end() const { return items().end(); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  size_type size() const { return items().size(); }
  bool empty() const { return block_ == nullptr || block_->items.empty(); }
  const T& operator[](size_type i) const { return items()[i]; }
  const T& at(size_type i) const { return items().at(i); }
  const T& front() const { return items().front(); }
  const T& back() const { return items().back(); }
  const T* data() const { return items().data(); }

  // The list as this holder's alone, copied first if another shares it.
  std::vector<T>& edit() {
    if (block_ == nullptr) {
      block_ = new Block({});
    } else if (block_->references.load(std::memory_order_acquire) != 1) {
      Block* own = new Block(block_->items);
      release();
      block_ = own;
    }
    return block_->items;
  }

  void push_back(T value) { edit().push_back(std::move(value)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    return edit().emplace_back(std::forward<Args>(args)...);
  }
  void clear() {
    release();
    block_ = nullptr;
  }
  // Empties a list this holder holds alone in place, its room kept for a
  // list that is filled again; a shared one is let go, as `clear` does.
  void clear_keeping_room() {
    if (block_ != nullptr && block_->references.load(std::memory_order_acquire) == 1)
      block_->items.clear();
    else
      clear();
  }
  void pop_back() { edit().pop_back(); }
  void reserve(size_type n) { edit().reserve(n); }
  // Gives back room past the end; a list others share is left as it is.
  void shrink_to_fit() {
    if (block_ != nullptr && block_->references.load(std::memory_order_acquire) == 1)
      block_->items.shrink_to_fit();
  }
  const_iterator erase(const_iterator at) {
    const auto index = at - begin();
    auto& own = edit();
    return own.erase(own.begin() + index);
  }
  const_iterator erase(const_iterator first, const_iterator last) {
    const auto from = first - begin();
    const auto to = last - begin();
    auto& own = edit();
    return own.erase(own.begin() + from, own.begin() + to);
  }
  const_iterator insert(const_iterator at, T value) {
    const auto index = at - begin();
    auto& own = edit();
    return own.insert(own.begin() + index, std::move(value));
  }
  template <std::input_iterator It>
  const_iterator insert(const_iterator at, It first, It last) {
    const auto index = at - begin();
    auto& own = edit();
    return own.insert(own.begin() + index, first, last);
  }
  const_iterator insert(const_iterator at, std::initializer_list<T> items) {
    const auto index = at - begin();
    auto& own = edit();
    return own.insert(own.begin() + index, items);
  }
  void resize(size_type n) { edit().resize(n); }
  void resize(size_type n, const T& value) { edit().resize(n, value); }
  template <std::input_iterator It>
  void assign(It first, It last) {
    edit().assign(first, last);
  }
  void assign(size_type n, const T& value) { edit().assign(n, value); }
  size_type capacity() const { return block_ ? block_->items.capacity() : 0; }

  // As std::erase_if on a vector: copies the list only when something goes.
  template <class Pred>
  friend size_type erase_if(SharedList& list, Pred pred) {
    if (std::none_of(list.begin(), list.end(), pred)) return 0;
    return std::erase_if(list.edit(), pred);
  }

  // Makes each of `holders` a copy of this list, their references counted
  // in one step: copies of one list taken on many threads at once, each
  // counting on the list's one word, waited there for one another (most of
  // the sharing of a project's alike meshes on eight threads).
  void copy_into(std::span<SharedList* const> holders) const {
    if (block_ != nullptr) block_->references.fetch_add(holders.size(), std::memory_order_relaxed);
    for (SharedList* holder : holders) {
      SharedList let_go;
      let_go.block_ = std::exchange(holder->block_, block_);
    }
  }

  // Whether the two hold one block, or both none (the empty list held
  // without one): a reader that kept its answer for a list tells that very
  // list given again without a look at its items.
  bool same_block(const SharedList& other) const { return block_ == other.block_; }

  // Whether the two hold one list (for tests of what is shared).
  bool shares_with(const SharedList& other) const {
    return block_ != nullptr && block_ == other.block_;
  }

  friend bool operator==(const SharedList& a, const SharedList& b) {
    return a.block_ == b.block_ || a.items() == b.items();
  }
  friend bool operator==(const SharedList& a, const std::vector<T>& b) { return a.items() == b; }

 private:
  struct Block {
    explicit Block(std::vector<T> made) : items(std::move(made)) {}
    std::atomic<std::size_t> references{1};
    std::vector<T> items;
  };

  void retain() const {
    if (block_ != nullptr) block_->references.fetch_add(1, std::memory_order_relaxed);
  }
  void release() {
    if (block_ != nullptr && block_->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete block_;
  }

  static const std::vector<T>& empty_items() {
    static const std::vector<T> empty;
    return empty;
  }

  Block* block_ = nullptr;
};

}  // namespace quelmar
