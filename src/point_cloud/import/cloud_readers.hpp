#pragma once

// The readers `load_point_cloud` dispatches to. Each takes the input at
// offset 0, its total length, the cloud's name and the raised budget, and
// returns the sampled cloud or an error text; none trusts a count or offset
// the file declares before checking it against the file's length.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/point_cloud/import/cloud_input.hpp"
#include "src/point_cloud/point_cloud.hpp"

namespace dorvek {

// One point per text line (XYZ, PTS, TXT, CSV): x y z, optionally three
// colours, or an intensity and three colours. Other lines are skipped.
std::optional<CloudPoint> parse_text_point(std::string_view line);
std::expected<PointCloud, std::string> read_xyz_cloud(CloudInput& input, std::string name,
                                                      std::uint64_t budget);

// Stanford PLY vertices, ascii or binary of either byte order.
std::expected<PointCloud, std::string> read_ply_cloud(CloudInput& input, std::uint64_t length,
                                                      std::string name, std::uint64_t budget);

// NumPy arrays of shape (N, 3+) in float32 or float64, little-endian, in
// row order; columns 3 to 5 are colours when present.
std::expected<PointCloud, std::string> read_npy_cloud(CloudInput& input, std::uint64_t length,
                                                      std::string name, std::uint64_t budget);
CloudPoint decode_npy_row(std::size_t element_size, std::uint64_t columns,
                          std::span<const std::uint8_t> row);

// ASPRS LAS 1.0 to 1.4, point formats 0 to 10, plain or LASzip-compressed
// (LAZ). Colours come from the RGB fields where the format has them (16-bit
// values scaled down unless all three fit in 8 bits), else a grey from the
// intensity.
std::expected<PointCloud, std::string> read_las_cloud(CloudInput& input, std::uint64_t length,
                                                      std::string name, std::uint64_t budget);

// RCSCACHE: 44-byte records of f64 coordinates, a colour and an intensity
// that gives uncoloured points a grey.
std::expected<PointCloud, std::string> read_rcscache_cloud(CloudInput& input, std::uint64_t length,
                                                           std::string name, std::uint64_t budget);
CloudPoint decode_rcscache_record(std::span<const std::uint8_t> record);

// RCS scans whose stored transform is an origin offset only; the origin
// becomes the cloud's scan origin.
std::expected<PointCloud, std::string> read_rcs_scan(CloudInput& input, std::string name,
                                                     std::uint64_t budget);

// What decoding one LAS point record needs of its file.
struct LasPointLayout {
  bool has_rgb = false;
  std::uint16_t rgb_offset = 0;  // byte of red; green and blue follow as u16
  std::array<double, 3> scale{};
  std::array<double, 3> offset{};
  std::uint64_t point_data_offset = 0;
  std::uint64_t point_count = 0;
  std::uint16_t record_length = 0;
};
LasPointLayout las_point_layout(std::uint8_t point_format, const std::array<double, 3>& scale,
                                const std::array<double, 3>& offset);
// `record` holds at least the point format's minimal record length.
CloudPoint decode_las_record(const LasPointLayout& layout, std::span<const std::uint8_t> record);

}  // namespace dorvek
