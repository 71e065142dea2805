#pragma once

// Helpers of the cfb tests: documents built with our writer, and the raw
// places in them that the malformed-document tests corrupt.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/cfb/compound_file.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"

namespace quelmar::cfb::testing_support {

inline std::vector<std::uint8_t> pattern(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> out(n);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return out;
}

inline std::vector<std::uint8_t> finish(const CompoundFileWriter& writer) {
  auto bytes = writer.finish();
  EXPECT_TRUE(bytes.has_value()) << bytes.error().message;
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

// Reads a whole stream, or the reader's message.
inline std::expected<std::vector<std::uint8_t>, std::string> read_all(const CompoundFile& file,
                                                                      std::string_view path) {
  auto reader = file.open_stream(path);
  if (!reader) return std::unexpected(reader.error().message);
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> buf(1000);  // not a divisor of any sector size
  while (true) {
    auto n = reader->read(buf);
    if (!n) return std::unexpected(n.error().message);
    if (*n == 0) break;
    out.insert(out.end(), buf.begin(), buf.begin() + *n);
  }
  return out;
}

// Raw offsets in a document our writer made (its directory is one run of
// consecutive sectors).
struct Layout {
  std::span<std::uint8_t> bytes;
  std::uint32_t sector_size() const { return 1u << load_u16le(bytes.data() + 30); }
  std::uint64_t sector_offset(std::uint32_t s) const {
    return (std::uint64_t{s} + 1) * sector_size();
  }
  std::uint32_t header_u32(std::size_t at) const { return load_u32le(bytes.data() + at); }
  void set_header_u32(std::size_t at, std::uint32_t v) { store_u32le(bytes.data() + at, v); }
  std::uint32_t first_dir_sector() const { return header_u32(48); }
  std::uint32_t first_fat_sector() const { return header_u32(76); }
  std::uint8_t* entry(std::uint32_t id) {
    return bytes.data() + sector_offset(first_dir_sector()) + std::uint64_t{id} * 128;
  }
  // FAT entry of a sector (the FAT sectors are consecutive in our writer's output).
  std::uint8_t* fat_entry(std::uint32_t sector) {
    return bytes.data() + sector_offset(first_fat_sector()) + 4ULL * sector;
  }
  std::uint32_t entry_start(std::uint32_t id) { return load_u32le(entry(id) + 116); }
};

}  // namespace quelmar::cfb::testing_support
