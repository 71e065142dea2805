#pragma once

// A binary wall record of 115 bytes that the building-model conversion
// looks for inside the element data of Revit 2023 partition streams, read
// only:
//   0   u16  class tag of the wall class ("VWall"), taken from the file's
//            class table by name: tags move between builds of one release
//   2   u16  filter pad, 0
//   4   u64, 12 u32   kept, not interpreted
//   16  u16  variant, 2042
//   18  6 × f64  x0, y0, z0, x1, y1, z1 (feet)
//   66  6 × f64, 114 u8   kept, not interpreted
// all little-endian.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quelmar {

struct ClassTable;

inline constexpr std::size_t kArcWallRecordBytes = 115;
// The one release whose projects hold these records.
inline constexpr std::uint32_t kArcWallRecordRelease = 2023;
inline constexpr std::uint16_t kArcWallRecordVariant = 2042;

struct ArcWallRecord {
  std::uint16_t tag = 0;
  std::uint16_t variant = 0;
  std::uint64_t header_value = 0;
  std::uint32_t header_word = 0;
  std::array<double, 6> ends{};   // x0, y0, z0, x1, y1, z1
  std::array<double, 6> extra{};  // kept with the record
  std::uint8_t last = 0;

  friend bool operator==(const ArcWallRecord&, const ArcWallRecord&) = default;
};

// The tag the records of this file start with: the class "VWall"'s.
std::optional<std::uint16_t> arc_wall_record_tag(const ClassTable& table);

// Every offset where a whole record could start (tag, zero pad, variant at
// +16), ascending; overlapping candidates are all reported.
std::vector<std::uint64_t> find_arc_wall_record_offsets(std::span<const std::uint8_t> data,
                                                        std::uint16_t tag);

// The record at `offset`, or why it is none ("ArcWall decode: ...").
std::expected<ArcWallRecord, std::string> decode_arc_wall_record(std::span<const std::uint8_t> data,
                                                                 std::uint64_t offset,
                                                                 std::uint16_t tag);

}  // namespace quelmar
