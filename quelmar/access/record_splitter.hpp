#pragma once

// Cuts a buffer of element records, as native writers hand them around, into
// (element id, body) pairs with a strict check of the framing:
//   id (u64) | [extra word (u32)] | L (u32) | body (L) | next word (u32) ...
// A next word of 0x7fffffff or more ends the list (it is the terminator).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quelmar {

struct SplitRecord {
  std::uint64_t id = 0;
  std::span<const std::uint8_t> body;  // borrowed from the buffer
};

// None when the buffer is shorter than 12 bytes, a record runs past the
// end, no record is found, or 5 or more bytes remain after the last record.
std::optional<std::vector<SplitRecord>> split_element_records(std::span<const std::uint8_t> buffer,
                                                              bool with_extra_word);

}  // namespace quelmar
