#pragma once

// Layered LASzip decompression (compressor 3, point formats 6 to 10): a
// chunk holds its first record raw, the chunk's point count, the byte size
// of every layer, then the layers, each coded on its own, so a reader
// decodes only the layers it needs. The point item keeps four contexts, one
// per scanner channel.
//
// This decoder decodes the layers of x, y and the returns, z, the
// intensity and the colour (the LASzip selection 0x109); the other fields
// of a record keep the chunk's first values.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "src/point_cloud/import/laz/laszip_record.hpp"
#include "src/point_cloud/import/laz/laz_decoder.hpp"

namespace dorvek::laz {

inline constexpr std::uint32_t kSelectZ = 0x1;
inline constexpr std::uint32_t kSelectIntensity = 0x8;
inline constexpr std::uint32_t kSelectRgb = 0x100;
inline constexpr std::uint32_t kSelectCloudLayers = kSelectZ | kSelectIntensity | kSelectRgb;

// A source whose reader can pass over bytes it does not need.
class SkippingSource : public ByteSource {
 public:
  // Passes over `size` bytes; by default by reading them.
  virtual std::expected<void, std::string> skip(std::uint64_t size);
};

class LayeredItem;

class LayeredDecompressor {
 public:
  // Reads from the start of one chunk.
  explicit LayeredDecompressor(SkippingSource& source);
  ~LayeredDecompressor();

  // Refuses item types and versions this decoder does not know, with an
  // English description.
  std::expected<void, std::string> set_items(std::span<const Item> items);
  std::size_t record_size() const { return record_size_; }
  // Which layers to decode (LASzip's selection bits); only the layers of
  // kSelectCloudLayers are ever decoded.
  void select(std::uint32_t layers) { selection_ = layers; }

  std::expected<void, std::string> next(std::uint8_t* record);

 private:
  std::expected<void, std::string> start(std::uint8_t* record);
  SkippingSource& source_;
  std::vector<std::unique_ptr<LayeredItem>> items_;
  std::vector<std::size_t> offsets_;
  std::size_t record_size_ = 0;
  std::uint32_t selection_ = 0xFFFFFFFFu;
  bool started_ = false;
  unsigned context_ = 0;  // the scanner channel, which the point item sets for the others
};

}  // namespace dorvek::laz
