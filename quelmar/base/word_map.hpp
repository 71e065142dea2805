#pragma once

// Values by 64-bit word (an edge's two vertex numbers, an object's address)
// in one open-addressing table: std::unordered_map allocates a node per key,
// which cost most of the time of the passes that look up tens of thousands
// of keys. Lookups, insertions and taking a key out; the order of the keys
// is never read. The all-ones word cannot be a key. Keys that fit in 32 bits
// may be held as such (`Word`), in slots half the size when the values are
// small too.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "quelmar/base/check.hpp"

namespace quelmar {

// Whether `id` can be a key of a table of 32-bit words: element ids fit in
// 32 bits, but a damaged record may give any id, and one that does not fit,
// or the all-ones word no table holds, is kept apart by its user.
inline bool fits_word32_key(std::int64_t id) { return id >= 0 && id < std::int64_t{UINT32_MAX}; }

template <class Value, class Word = std::uint64_t>
class WordMap {
 public:
  const Value* find(Word key) const {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = slot_of(key);; i = (i + 1) & mask_) {
      if (slots_[i].key == kEmpty) return nullptr;
      if (slots_[i].key == key) return &slots_[i].value;
    }
  }
  // `key` must not be in the table yet.
  void insert(Word key, Value value) {
    QUELMAR_CHECK(key != kEmpty, "the all-ones word as a key");
    if (2 * (size_ + 1) > slots_.size()) grow();
    std::size_t i = slot_of(key);
    while (slots_[i].key != kEmpty) i = (i + 1) & mask_;
    slots_[i] = {key, value};
    ++size_;
  }
  // The value of `key`, made `Value{}` and inserted when it is not there
  // (the second of the pair tells): one probe where a look-up followed by
  // an insertion walked the same slots twice.
  std::pair<Value*, bool> try_emplace(Word key) {
    QUELMAR_CHECK(key != kEmpty, "the all-ones word as a key");
    if (!slots_.empty()) {
      std::size_t i = slot_of(key);
      for (; slots_[i].key != kEmpty; i = (i + 1) & mask_)
        if (slots_[i].key == key) return {&slots_[i].value, false};
      if (2 * (size_ + 1) <= slots_.size()) {
        slots_[i] = {key, Value{}};
        ++size_;
        return {&slots_[i].value, true};
      }
    }
    grow();
    std::size_t i = slot_of(key);
    while (slots_[i].key != kEmpty) i = (i + 1) & mask_;
    slots_[i] = {key, Value{}};
    ++size_;
    return {&slots_[i].value, true};
  }
  // The value of `key`, removed from the table; none when it is not there.
  // A table whose keys are each read a known number of times stays as
  // small as the keys still waiting, not as all keys ever put in.
  std::optional<Value> take(Word key) {
    if (slots_.empty()) return std::nullopt;
    for (std::size_t i = slot_of(key);; i = (i + 1) & mask_) {
      if (slots_[i].key == kEmpty) return std::nullopt;
      if (slots_[i].key == key) return remove_at(i);
    }
  }
  // The value of `key` taken out as `take` does, or, when it is not there,
  // `make()` put in under it (and none returned): one probe for both, where
  // a miss of `take` and then `insert` walked the same slots twice.
  template <class Make>
  std::optional<Value> take_or_insert(Word key, Make&& make) {
    QUELMAR_CHECK(key != kEmpty, "the all-ones word as a key");
    if (!slots_.empty()) {
      std::size_t i = slot_of(key);
      for (; slots_[i].key != kEmpty; i = (i + 1) & mask_)
        if (slots_[i].key == key) return remove_at(i);
      if (2 * (size_ + 1) <= slots_.size()) {
        slots_[i] = {key, make()};
        ++size_;
        return std::nullopt;
      }
    }
    insert(key, make());
    return std::nullopt;
  }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  // Room for `keys` keys without growing: a table filled with many keys at
  // once is not grown again and again on the way.
  void reserve(std::size_t keys) {
    if (2 * keys <= slots_.size()) return;
    std::size_t slots = std::max<std::size_t>(64, slots_.size());
    while (slots < 2 * keys) slots *= 2;
    rehash(slots);
  }
  // Every key and its value, in no particular order.
  template <class Visit>
  void for_each(Visit&& visit) const {
    for (const Slot& s : slots_)
      if (s.key != kEmpty) visit(s.key, s.value);
  }

 private:
  static constexpr Word kEmpty = static_cast<Word>(~Word{0});
  struct Slot {
    Word key = kEmpty;
    Value value{};
  };
  // Empties slot `hole`: the entries after it move back to where a lookup
  // starting at their home slot meets them (no markers of removed keys to
  // probe past).
  Value remove_at(std::size_t hole) {
    const Value value = slots_[hole].value;
    for (std::size_t next = (hole + 1) & mask_; slots_[next].key != kEmpty;
         next = (next + 1) & mask_) {
      // Distances walked from their home slots: an entry may fill the hole
      // only if the hole lies on its way from home to where it sits.
      const std::size_t home = slot_of(slots_[next].key);
      if (((next - home) & mask_) >= ((next - hole) & mask_)) {
        slots_[hole] = slots_[next];
        hole = next;
      }
    }
    slots_[hole] = Slot{};
    --size_;
    return value;
  }
  std::size_t slot_of(Word key) const {
    return static_cast<std::size_t>((std::uint64_t{key} * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
  }
  void grow() { rehash(std::max<std::size_t>(64, 2 * slots_.size())); }
  void rehash(std::size_t slots) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(slots, Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.key == kEmpty) continue;
      std::size_t i = slot_of(s.key);
      while (slots_[i].key != kEmpty) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }
  std::vector<Slot> slots_;
  std::size_t mask_ = 0, size_ = 0;
};

}  // namespace quelmar
