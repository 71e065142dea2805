#pragma once

// Point-wise LASzip decompression (compressors 1 and 2): a chunk holds its
// first record raw, then every further record coded item by item against the
// record before it, each item with its own models.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "src/point_cloud/import/laz/laszip_record.hpp"
#include "src/point_cloud/import/laz/laz_decoder.hpp"

namespace dorvek::laz {

// One item of a record: `init` takes the chunk's raw first value, `read`
// decodes the next one in place.
class PointwiseItem {
 public:
  virtual ~PointwiseItem() = default;
  virtual void init(const std::uint8_t* item) = 0;
  virtual void read(std::uint8_t* item) = 0;
};

class PointwiseDecompressor {
 public:
  // Reads from the start of one chunk.
  explicit PointwiseDecompressor(ByteSource& source);

  // Refuses item types and versions this decoder does not know, with an
  // English description.
  std::expected<void, std::string> set_items(std::span<const Item> items);
  std::size_t record_size() const { return record_size_; }

  // The next record into `record` (record_size() bytes).
  std::expected<void, std::string> next(std::uint8_t* record);

 private:
  BufferedInput input_;
  ArithmeticDecoder dec_;
  std::vector<std::unique_ptr<PointwiseItem>> items_;
  std::vector<std::size_t> offsets_;
  std::size_t record_size_ = 0;
  bool started_ = false;
};

}  // namespace dorvek::laz
