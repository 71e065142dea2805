#pragma once

// What every cloud reader shares: the two sampling schemes that keep a load
// within the point budget whatever the file's size (evenly spread runs for
// fixed-size records, a reservoir for text streams), the bounded line
// reader, the check that a file holds the records its header declares, and
// the assembly of the loaded cloud. Both schemes are deterministic.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/point_cloud/import/cloud_input.hpp"
#include "src/point_cloud/point_cloud.hpp"

namespace dorvek {

inline constexpr std::uint64_t kCloudLineLimit = 1'048'576;

bool cloud_point_finite(const CloudPoint& p);

// The most bytes one load may reserve for its sample at once; a larger
// reservation is refused as if memory had run out. Unlimited unless a
// caller lowers it, as the memory checks of the loaders do.
std::size_t cloud_reservation_limit();
void set_cloud_reservation_limit(std::size_t bytes);
// A coordinate in 32 bits; infinite when it does not fit (so the point is
// dropped), where a plain conversion would be undefined.
float cloud_f32(double v);

// Reads `count` records of `record_size` bytes from `data_offset` as at most
// 1024 evenly spread runs of min(budget, count) records in all, decoding
// each; points with a non-finite coordinate are dropped. The caller has
// checked with check_points_fit that the region lies inside the input.
std::expected<std::vector<CloudPoint>, std::string> read_sampled_records(
    CloudInput& input, std::uint64_t data_offset, std::uint64_t record_size, std::uint64_t count,
    std::uint64_t budget, const std::function<CloudPoint(std::span<const std::uint8_t>)>& decode);

// A uniform sample of a stream of points, at most `budget` of them.
class CloudReservoir {
 public:
  explicit CloudReservoir(std::uint64_t budget);
  void offer(const CloudPoint& p);
  std::uint64_t seen() const { return seen_; }
  std::vector<CloudPoint> take() { return std::move(points_); }

 private:
  std::vector<CloudPoint> points_;
  std::uint64_t budget_;
  std::uint64_t seen_ = 0;
  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// Line by line through a 1 MiB buffer; a line may hold at most 1 MiB
// including its line feed.
class CloudLineReader {
 public:
  explicit CloudLineReader(CloudInput& input);
  // True with a line (line feed kept), false at the end, or an error text.
  std::expected<bool, std::string> next(std::string& line);
  // Bytes handed out so far (the header size of a PLY file).
  std::uint64_t consumed() const { return consumed_; }

 private:
  CloudInput& input_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t consumed_ = 0;
};

// Passes when the input holds `count` records of `record_size` from
// `data_offset`; else "Файл {0} обрывается до последней заявленной точки.".
std::expected<void, std::string> check_points_fit(std::uint64_t data_offset,
                                                  std::uint64_t record_size, std::uint64_t count,
                                                  std::uint64_t length, std::string_view label);

// The loaded cloud from its sample: bounds, a unit guess, a fresh identity
// and the display defaults. An empty sample is an error.
std::expected<PointCloud, std::string> finish_loaded_cloud(std::string name, const char* label,
                                                           std::uint64_t total,
                                                           std::vector<CloudPoint> points);

}  // namespace dorvek
