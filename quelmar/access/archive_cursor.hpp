#pragma once

// A read position in the object archive of one record, with what a reader
// needs to decode fields there: the class table and the override byte counts
// the record was written with. Reads are bounded: a read past the data's end
// fails with "eof reading {n} bytes" at the read's start and leaves the
// position where it was.

#include <cstdint>
#include <expected>
#include <span>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

struct ArchiveCursor {
  const ClassTable& table;
  const OverrideLengths& overrides;
  std::span<const std::uint8_t> data;
  std::uint64_t position = 0;
  int depth = 0;  // embedding depth of the object being read

  std::expected<std::uint16_t, DecodeError> read_u16();
  std::expected<std::uint32_t, DecodeError> read_u32();
  std::expected<std::span<const std::uint8_t>, DecodeError> take(std::uint64_t n);
};

}  // namespace quelmar
