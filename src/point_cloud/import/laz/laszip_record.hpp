#pragma once

// The LASzip variable length record (user id "laszip encoded", record id
// 22204): how the point data is compressed and which items make up a
// point record. Payload layout, little-endian:
//     0  compressor u16 (0 none, 1 point-wise, 2 point-wise chunked,
//        3 layered chunked)       2  coder u16 (0 arithmetic)
//     4  version major u8, minor u8, revision u16
//     8  options u32             12  chunk size u32 (0xFFFFFFFF variable)
//    16  special EVLR count i64  24  special EVLR offset i64
//    32  item count u16          34  items: type u16, size u16, version u16

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace dorvek::laz {

enum class ItemType : std::uint16_t {
  Byte = 0,
  Point10 = 6,
  GpsTime11 = 7,
  Rgb12 = 8,
  WavePacket13 = 9,
  Point14 = 10,
  Rgb14 = 11,
  RgbNir14 = 12,
  WavePacket14 = 13,
  Byte14 = 14,
};

struct Item {
  std::uint16_t type = 0;
  std::uint16_t size = 0;
  std::uint16_t version = 0;
};

inline constexpr std::uint32_t kVariableChunks = 0xFFFFFFFFu;

struct LaszipRecord {
  std::uint16_t compressor = 0;
  std::uint16_t coder = 0;
  std::uint8_t version_major = 0;
  std::uint8_t version_minor = 0;
  std::uint16_t version_revision = 0;
  std::uint32_t options = 0;
  std::uint32_t chunk_size = 0;
  std::int64_t special_evlr_count = -1;
  std::int64_t special_evlr_offset = -1;
  std::vector<Item> items;
};

// English description of the fault on failure: a payload too short for its
// items, another coder than the arithmetic one, or an item whose size does
// not fit its type.
std::expected<LaszipRecord, std::string> parse_laszip_record(std::span<const std::uint8_t> payload);

// Layers an item takes in a layered chunk; 0 for items that have none.
unsigned item_layer_count(const Item& item);

}  // namespace dorvek::laz
