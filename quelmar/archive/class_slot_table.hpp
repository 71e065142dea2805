#pragma once

// Values worked out once for each class of one table that a pass asks for,
// found by the class's tag from any thread, and without a lock once made:
// the rule the archive's per-class tables share (the keep masks of
// `WantedFields`, the root layouts of `FieldNameLayouts`). A pass meets some
// tens or hundreds of a table's thousands of classes: the values are found
// by open addressing in kSlots entries, from a slot of the tag's own, not in
// a slot per class (which was a tenth of a small project's file size in the
// open's peak heap). At most kMostClasses classes take entries; a class
// asked after them has no value, told without the lock. A class whose value
// is made at its first ask is entered only once it has one.
//
// A class's value is made on its kAsks-th ask (counted from any thread,
// the class entered on its first): a value that costs more to make than a
// few of its uses save waits for a class asked that often.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace quelmar {

template <class T, std::size_t kSlots, std::size_t kMostClasses, std::uint32_t kAsks = 1>
class ClassSlotTable {
 public:
  ClassSlotTable() = default;
  ClassSlotTable(const ClassSlotTable&) = delete;
  ClassSlotTable& operator=(const ClassSlotTable&) = delete;

  // The value of class `tag`, counting this ask: made by `make()` (a
  // `std::unique_ptr<const T>`, null for a class without one, made again at
  // its next ask) under the lock, once the class has been asked kAsks
  // times; null before, and for a class that finds every entry taken.
  template <class Make>
  const T* of_class(std::uint16_t tag, Make make) const {
    const auto [at, held] = find(tag, std::memory_order_acquire);
    if (at == kSlots) return nullptr;
    if (held != 0) {
      if ((held & kNumberMask) != 0) [[likely]]
        return values_[(held & kNumberMask) - 1].get();
      if constexpr (kAsks > 1)
        if (asks_[at].fetch_add(1, std::memory_order_relaxed) + 1 < kAsks) return nullptr;
    } else if (entered_.load(std::memory_order_relaxed) == kMostClasses) {
      // Every thread would queue on the mutex for each object of a class
      // past the entries, to find no room.
      return nullptr;
    }
    const std::lock_guard lock(making_);
    const auto [slot, entry] = find(tag, std::memory_order_relaxed);
    if (slot == kSlots) return nullptr;
    if (entry == 0) {
      if (entered_.load(std::memory_order_relaxed) == kMostClasses) return nullptr;
      // Made at its first ask, a class is entered only with a value: one
      // without (a class a damaged table cannot trace) would take an entry
      // of the few, and the classes asked after it would find none.
      if constexpr (kAsks == 1) {
        std::unique_ptr<const T> value = make();
        if (!value) return nullptr;
        entered_.store(entered_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return keep(slot, tag, std::move(value));
      }
      entered_.store(entered_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
      entries_[slot].store(entered(tag), std::memory_order_release);
      if constexpr (kAsks > 1)
        if (asks_[slot].fetch_add(1, std::memory_order_relaxed) + 1 < kAsks) return nullptr;
    } else if ((entry & kNumberMask) != 0) {
      return values_[(entry & kNumberMask) - 1].get();
    } else if constexpr (kAsks > 1) {
      if (asks_[slot].load(std::memory_order_relaxed) < kAsks) return nullptr;
    }
    std::unique_ptr<const T> value = make();
    if (!value) return nullptr;
    return keep(slot, tag, std::move(value));
  }

 private:
  // An entry is the tag above a bit that tells it entered (so that no
  // entry is 0) and the number of its value plus one, 0 while not made.
  static constexpr std::uint32_t kEnteredBit = 0x8000;
  static constexpr std::uint32_t kNumberMask = kEnteredBit - 1;
  static std::uint32_t entered(std::uint16_t tag) { return std::uint32_t{tag} << 16 | kEnteredBit; }
  static_assert(kMostClasses <= kSlots && kMostClasses < kEnteredBit && kAsks >= 1);

  struct Found {
    std::size_t slot;     // kSlots: every entry taken by other classes
    std::uint32_t entry;  // 0: the empty slot the class would take
  };
  // Keeps `value` as the value of `tag`'s entry in `slot`, under the lock.
  const T* keep(std::size_t slot, std::uint16_t tag, std::unique_ptr<const T> value) const {
    values_[made_] = std::move(value);
    ++made_;
    // The value before the entry that names it: a thread that loads the
    // entry finds the value made.
    entries_[slot].store(entered(tag) | static_cast<std::uint32_t>(made_),
                         std::memory_order_release);
    return values_[made_ - 1].get();
  }

  // The slot of `tag`'s entry, or the empty one its search ends at.
  Found find(std::uint16_t tag, std::memory_order order) const {
    std::size_t at = (std::size_t{tag} * 0x9E37u) % kSlots;
    for (std::size_t k = 0; k < kSlots; ++k, at = (at + 1) % kSlots) {
      const std::uint32_t entry = entries_[at].load(order);
      if (entry == 0 || entry >> 16 == tag) return {at, entry};
    }
    return {kSlots, 0};
  }

  mutable std::array<std::atomic<std::uint32_t>, kSlots> entries_{};
  // By slot, how often its class was asked before its value was made.
  mutable std::array<std::atomic<std::uint32_t>, (kAsks > 1 ? kSlots : 0)> asks_{};
  // In the order made; each written under the mutex before its entry names it.
  mutable std::array<std::unique_ptr<const T>, kMostClasses> values_;
  mutable std::size_t made_ = 0;
  mutable std::atomic<std::size_t> entered_ = 0;
  mutable std::mutex making_;
};

}  // namespace quelmar
