#pragma once

// RCS scan files: one laser scan stored as a voxel directory with quantised
// points. The reader validates the header, the chunk table and the voxel
// directory before it reserves anything for them, then decodes any ranges of
// point numbers into a caller's sink. It knows nothing of clouds or budgets;
// its messages are English.
//
// Layout (little-endian): the header (magic "ADOCT" and three NULs, version
// 3.2, origin, rotation, scale, two boxes, the point count, the chunk table
// at 297), the point payload chunk (id 1) and the voxel directory chunk
// (id 2): a u64 count and 368-byte voxel records. A voxel's points are the
// last point_count × 16 bytes of its payload; the payloads follow each
// other in directory order.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dorvek::rcs {

enum class RcsErrorKind {
  Io,
  InvalidMagic,
  UnsupportedVersion,
  InvalidHeader,
  ChunkNotFound,
  Corrupted
};

struct RcsError {
  RcsErrorKind kind = RcsErrorKind::Io;
  std::string text;  // the whole English message
};

// Bytes the reader reads from: a file or bytes in memory.
class RcsSource {
 public:
  virtual ~RcsSource() = default;
  // Exactly `size` bytes; else an English error text ("failed to fill whole
  // buffer" at an early end).
  virtual std::expected<void, std::string> read_exact(std::uint8_t* out, std::size_t size) = 0;
  virtual std::expected<void, std::string> seek(std::uint64_t offset) = 0;
  virtual std::uint64_t length() const = 0;
};

using Vec3 = std::array<double, 3>;
struct RcsBox {
  Vec3 min{};
  Vec3 max{};
};

enum class RcsChunkKind { Points, VoxelDirectory, Id3, Id11, Other };

struct RcsChunkEntry {
  std::uint64_t id = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  RcsChunkKind kind() const;
};

struct RcsHeader {
  std::uint32_t version_major = 0;
  std::uint32_t version_minor = 0;
  Vec3 origin{};
  Vec3 rotation{};
  Vec3 scale{};
  RcsBox first_box;
  RcsBox second_box;
  std::uint64_t kept_208 = 0;
  std::uint64_t point_count = 0;
  std::uint16_t kept_224 = 0;
  std::uint8_t kept_226 = 0;
  std::string text;
  std::vector<RcsChunkEntry> chunks;
};

struct RcsVoxel {
  std::vector<std::uint32_t> ids;  // at most 16
  std::uint64_t index = 0;
  RcsBox first_box;
  RcsBox second_box;
  std::uint64_t payload_start = 0;
  std::uint32_t id_count = 0;
  std::uint32_t point_count = 0;
  std::uint32_t byte_size = 0;
};

struct RcsPoint {
  double x = 0, y = 0, z = 0;
  std::uint16_t value10 = 0;
  std::uint16_t value14 = 0;
  std::uint16_t value16 = 0;
  std::array<std::uint8_t, 4> colour{};  // red, green, blue and the byte after them
};

struct RcsReader {
  RcsSource* source = nullptr;
  RcsHeader header;
  std::vector<RcsVoxel> voxels;
  std::vector<std::uint64_t> cumulative;  // points up to and including each voxel
  std::uint64_t points() const { return cumulative.empty() ? 0 : cumulative.back(); }
};

inline constexpr std::uint32_t kMaxRcsChunks = 4096;
inline constexpr std::uint64_t kMaxRcsVoxels = 1'000'000;
inline constexpr std::uint64_t kRcsVoxelRecord = 368;
inline constexpr std::uint64_t kRcsPointRecord = 16;

bool rcs_box_is_valid(const RcsBox& box);

// The reader keeps `source` (which must outlive it).
std::expected<RcsReader, RcsError> open_rcs(RcsSource& source);

// Half-open ranges of point numbers, one at a time, none when exhausted.
using RcsRangeSource = std::function<std::optional<std::array<std::uint64_t, 2>>()>;
// Receives each point; an error stops the read and is passed back.
using RcsSink = std::function<std::expected<void, RcsError>(const RcsPoint&)>;

std::expected<void, RcsError> read_point_ranges(const RcsReader& reader,
                                                const RcsRangeSource& ranges, const RcsSink& sink);

}  // namespace dorvek::rcs
