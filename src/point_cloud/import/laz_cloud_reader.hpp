#pragma once

// LASzip-compressed LAS point data (LAZ) read into a sampled cloud: the
// LASzip record among the variable length records, the chunk table with its
// checks, and only the chunks that hold wanted points decoded, each only up
// to its last wanted point.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "src/point_cloud/import/cloud_input.hpp"
#include "src/point_cloud/import/cloud_readers.hpp"
#include "src/point_cloud/import/laz/laszip_record.hpp"
#include "src/point_cloud/import/laz/laz_decoder.hpp"
#include "src/point_cloud/import/laz/laz_layered.hpp"
#include "src/point_cloud/point_cloud.hpp"

namespace dorvek {

// Looks through at most `vlr_count` records from `header_end` for the one
// with user id "laszip encoded" and record id 22204; every record examined
// must end before the points.
std::expected<laz::LaszipRecord, std::string> find_laszip_vlr(CloudInput& input,
                                                              std::uint64_t header_end,
                                                              std::uint64_t point_data_offset,
                                                              std::uint32_t vlr_count);

struct LazChunk {
  std::uint64_t start = 0;  // in the file
  std::uint64_t byte_count = 0;
  std::uint64_t first_point = 0;
  std::uint64_t point_count = 0;
};

// A bounded view of the input over one chunk: reads end at the chunk's end
// and positions are the chunk's own.
class LazChunkReader final : public laz::SkippingSource {
 public:
  LazChunkReader(CloudInput& input, std::uint64_t start, std::uint64_t byte_count)
      : input_(input), start_(start), byte_count_(byte_count) {}

  std::expected<std::size_t, std::string> read_some(std::uint8_t* out, std::size_t size) override;
  // "Seek outside LASzip chunk" beyond 0..byte_count.
  std::expected<void, std::string> seek(std::uint64_t position);
  // By seeking; past the chunk's end by reading up to it, which then fails.
  std::expected<void, std::string> skip(std::uint64_t size) override;
  std::uint64_t position() const { return position_; }
  // The input's own error when a read of it failed (already worded).
  const std::string* input_error() const { return input_error_.empty() ? nullptr : &input_error_; }

 private:
  CloudInput& input_;
  std::uint64_t start_;
  std::uint64_t byte_count_;
  std::uint64_t position_ = 0;
  std::string input_error_;
};

// The kept points of LAZ point data, in file order, at most min(budget,
// point count) of them, through the spread-run plan with stride up to 4.
std::expected<std::vector<CloudPoint>, std::string> read_laz_chunks(
    CloudInput& input, std::uint64_t length, const LasPointLayout& layout, std::uint16_t compressor,
    const laz::LaszipRecord& record, std::uint64_t budget);

}  // namespace dorvek
