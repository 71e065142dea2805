#pragma once

// Where a text note record keeps its RTF: the root object's
// "m_oSavedRtfData" owns one object of the same record, whose
// "m_arrRtfStream" is a list of integers, one per byte of the stream.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quelmar {

struct DecodedRecord;

// A note's text is small: a stream past this is damage, not text.
inline constexpr std::size_t kMaxSavedRtfBytes = std::size_t{4} << 20;

struct SavedRtf {
  std::size_t object = 0;  // position in DecodedRecord::objects of the stream's holder
  std::vector<std::uint8_t> bytes;
};

// None unless the root owns exactly one decoded object through
// "m_oSavedRtfData" and that object's "m_arrRtfStream" is a list of at most
// kMaxSavedRtfBytes bytes. A byte may be stored unsigned (0 to 255) or, as a
// signed 8-bit field holds it, from -128 to -1; any other item refuses the
// stream.
std::optional<SavedRtf> read_saved_rtf(const DecodedRecord& record);

}  // namespace quelmar
