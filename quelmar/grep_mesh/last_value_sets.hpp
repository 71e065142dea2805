#pragma once

// The value sets the element whose parameters a thread's last list holds
// (last_element_lists.hpp) read from their bytes, each with where its items
// begin in that list: a copy's set of the same layout and bytes at the same
// place gives the very items there, told alike by one comparison of its
// bytes where each item was read and compared with the list's on its own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "quelmar/grep_mesh/value_set_layout.hpp"

namespace quelmar {

class LastValueSets {
 public:
  // One for each of an element's value sets (`kValueSets`).
  static constexpr std::size_t kSets = 4;
  // A set of more bytes is not held: an element of a huge set would keep
  // its copy on the thread to the end of the pass.
  static constexpr std::size_t kMostBytes = 4096;

  // Whether `set`, the record's set `which`, is the one held for it, its
  // items beginning at `start` as that one's did.
  bool same(std::size_t which, const CheckedValueSet& set, std::size_t start) const {
    const Held& held = held_[which];
    return held.layout != nullptr && held.layout == set.layout && held.start == start &&
           held.bytes.size() == set.bytes.size() &&
           std::memcmp(held.bytes.data(), set.bytes.data(), set.bytes.size()) == 0;
  }
  // Holds `set` as set `which` of the element whose list is now the last,
  // its items at `start` of it.
  void hold(std::size_t which, const CheckedValueSet& set, std::size_t start) {
    Held& held = held_[which];
    if (set.bytes.size() > kMostBytes || set.bytes.empty()) {
      forget(which);
      return;
    }
    held.layout = set.layout;
    held.start = start;
    held.bytes.assign(set.bytes.begin(), set.bytes.end());
  }
  void forget(std::size_t which) { held_[which].layout = nullptr; }
  void forget_all() {
    for (std::size_t which = 0; which < kSets; ++which) forget(which);
  }

 private:
  struct Held {
    const ValueSetLayout* layout = nullptr;  // none: nothing held
    std::size_t start = 0;
    std::vector<std::uint8_t> bytes;
  };
  std::array<Held, kSets> held_;
};

}  // namespace quelmar
