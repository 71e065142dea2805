/*
 * Decodes the payload of the LASzip record into a LaszipRecord and checks its item list before
 * anyone relies on it. The fixed head is read first, and its item count then sets how long the
 * payload must be. Each item's size is held against its type, while compressor, versions and chunk
 * size are passed on as stored. Layer counts are a separate look-up on an accepted item.
 */
#include "src/point_cloud/import/laz/laszip_record.hpp"

#include <cstring>

namespace dorvek::laz {

namespace {

template <typename T>
T load(std::span<const std::uint8_t> bytes, std::size_t at) {
  T v;
  std::memcpy(&v, bytes.data() + at, sizeof v);
  return v;
}

// The fixed size of each item type; 0 for the extra bytes, any size.
std::uint16_t fixed_item_size(std::uint16_t type) {
  // Types outside the enumeration also end in the default and give 0, so for them the parser
  // checks just that the size is not zero.
  switch (static_cast<ItemType>(type)) {
    case ItemType::Point10: return 20;
    case ItemType::GpsTime11: return 8;
    case ItemType::Rgb12: return 6;
    case ItemType::WavePacket13: return 29;
    case ItemType::Point14: return 30;
    case ItemType::Rgb14: return 6;
    case ItemType::RgbNir14: return 8;
    case ItemType::WavePacket14: return 29;
    default: return 0;
  }
}

}  // namespace

std::expected<LaszipRecord, std::string> parse_laszip_record(
    std::span<const std::uint8_t> payload) {
  if (payload.size() < 34)
    return std::unexpected("LASzip record of " + std::to_string(payload.size()) +
                           " bytes is shorter than its 34-byte head");
  LaszipRecord r;
  r.compressor = load<std::uint16_t>(payload, 0);
  r.coder = load<std::uint16_t>(payload, 2);
  r.version_major = payload[4];
  r.version_minor = payload[5];
  r.version_revision = load<std::uint16_t>(payload, 6);
  r.options = load<std::uint32_t>(payload, 8);
  r.chunk_size = load<std::uint32_t>(payload, 12);
  r.special_evlr_count = load<std::int64_t>(payload, 16);
  r.special_evlr_offset = load<std::int64_t>(payload, 24);
  const std::uint16_t count = load<std::uint16_t>(payload, 32);
  // Two items need 34 + 12 = 46 bytes. Longer payloads are accepted and the rest is ignored.
  if (payload.size() < 34 + 6u * count)
    return std::unexpected("LASzip record lists " + std::to_string(count) +
                           " items but holds only " + std::to_string(payload.size()) + " bytes");
  if (r.coder != 0)
    return std::unexpected("LASzip coder " + std::to_string(r.coder) +
                           " is not the arithmetic coder");
  for (std::uint16_t i = 0; i < count; ++i) {
    Item item{load<std::uint16_t>(payload, 34 + 6u * i), load<std::uint16_t>(payload, 36 + 6u * i),
              load<std::uint16_t>(payload, 38 + 6u * i)};
    const std::uint16_t fixed = fixed_item_size(item.type);
    if ((fixed != 0 && item.size != fixed) || item.size == 0)
      return std::unexpected("LASzip item of type " + std::to_string(item.type) + " has size " +
                             std::to_string(item.size));
    r.items.push_back(item);
  }
  return r;
}

// Extra bytes take one layer for each byte, so a Point14, an RgbNir14 and a Byte14 of size 3
// together have 9 + 2 + 3 = 14 layers.
unsigned item_layer_count(const Item& item) {
  switch (static_cast<ItemType>(item.type)) {
    case ItemType::Point14: return 9;
    case ItemType::Rgb14: return 1;
    case ItemType::RgbNir14: return 2;
    case ItemType::WavePacket14: return 1;
    case ItemType::Byte14: return item.size;
    default: return 0;
  }
}

}  // namespace dorvek::laz
