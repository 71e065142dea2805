/*
 * Opens an RCS scan by checking its structure, and decodes points later, on demand. open_rcs reads
 * the header from offset 0, looks up the payload and directory chunks, and turns the directory
 * into a voxel list with running point totals. read_point_ranges uses those totals to find the
 * voxels a range of point numbers touches, and decodes just the wanted records into the sink. Both
 * move the position of the same RcsSource, so two reads over one source must not interleave. A
 * failed check, read or sink call comes back as an RcsError and ends the operation.
 */
#include "src/point_cloud/rcs/rcs_reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace dorvek::rcs {

namespace {

RcsError io(const std::string& what) { return {RcsErrorKind::Io, "I/O error: " + what}; }
RcsError invalid_header(const char* what) {
  return {RcsErrorKind::InvalidHeader, std::string("Invalid RCS header: ") + what};
}
RcsError corrupted(const std::string& what) {
  return {RcsErrorKind::Corrupted, "Corrupted RCS data: " + what};
}

// Uses memcpy because fields sit at unaligned offsets, such as the chunk count at 297. The bytes
// are taken in the machine's own order, which matches the file on little-endian machines.
template <typename T>
T load(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
Vec3 load_vec(const std::uint8_t* p) {
  return {load<double>(p), load<double>(p + 8), load<double>(p + 16)};
}
RcsBox load_box(const std::uint8_t* p) { return {load_vec(p), load_vec(p + 24)}; }

// Text of stored bytes: invalid UTF-8 replaced by U+FFFD.
std::string utf8_or_replacement(const std::uint8_t* p, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n;) {
    const std::uint8_t c = p[i];
    std::size_t len = c < 0x80         ? 1
                      : (c >> 5) == 6  ? 2
                      : (c >> 4) == 14 ? 3
                      : (c >> 3) == 30 ? 4
                                       : 0;
    // Tested before any p[i + k] is read, so a sequence cut off by the end of the field is not
    // followed past n.
    bool ok = len != 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) ok = (p[i + k] & 0xC0) == 0x80;
    if (ok && len > 1) {
      // Overlong forms and surrogates are not valid UTF-8 either.
      std::uint32_t cp = c & (0x7F >> len);
      for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
      // The smallest code point that needs each length, indexed by len. The bytes C0 80 decode to
      // 0, below 0x80, so they are rejected and become two replacement characters.
      static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (ok) {
      out.append(reinterpret_cast<const char*>(p + i), len);
      i += len;
    } else {
      // Moves on by one byte whatever length was announced, so valid text right after a bad
      // leading byte is kept.
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::expected<void, RcsError> read(RcsSource& s, std::uint8_t* out, std::size_t n) {
  if (auto r = s.read_exact(out, n); !r) return std::unexpected(io(r.error()));
  return {};
}
std::expected<void, RcsError> seek(RcsSource& s, std::uint64_t at) {
  if (auto r = s.seek(at); !r) return std::unexpected(io(r.error()));
  return {};
}

// Expects the source at offset 0. Magic, version and the rest are read in three steps, so that a
// file of another format or version is reported as such even when it is too short for the whole
// header.
std::expected<RcsHeader, RcsError> read_rcs_header(RcsSource& s) {
  std::uint8_t magic[8];
  if (auto r = read(s, magic, 8); !r) return std::unexpected(r.error());
  if (std::memcmp(magic, "ADOCT\0\0\0", 8) != 0)
    return std::unexpected(RcsError{RcsErrorKind::InvalidMagic,
                                    "Invalid RCS magic: " + utf8_or_replacement(magic, 8)});
  std::uint8_t b[301];  // offsets from the file's start
  std::memcpy(b, magic, 8);
  if (auto r = read(s, b + 8, 8); !r) return std::unexpected(r.error());
  RcsHeader h;
  h.version_major = load<std::uint32_t>(b + 8);
  h.version_minor = load<std::uint32_t>(b + 12);
  if (h.version_major != 3 || h.version_minor != 2)
    return std::unexpected(RcsError{RcsErrorKind::UnsupportedVersion,
                                    "Unsupported RCS version: " + std::to_string(h.version_major) +
                                        "." + std::to_string(h.version_minor)});
  if (auto r = read(s, b + 16, sizeof b - 16); !r) return std::unexpected(r.error());
  h.origin = load_vec(b + 16);
  h.rotation = load_vec(b + 40);
  h.scale = load_vec(b + 64);
  h.first_box = load_box(b + 112);
  h.second_box = load_box(b + 160);
  h.kept_208 = load<std::uint64_t>(b + 208);
  h.point_count = load<std::uint64_t>(b + 216);
  h.kept_224 = load<std::uint16_t>(b + 224);
  h.kept_226 = b[226];
  // NUL is valid UTF-8 and survives the conversion, so the padding of the 38-byte field is trimmed
  // afterwards. A NUL between other characters stays.
  h.text = utf8_or_replacement(b + 227, 38);
  while (!h.text.empty() && h.text.back() == '\0') h.text.pop_back();
  const std::uint32_t count = load<std::uint32_t>(b + 297);
  if (count > kMaxRcsChunks)
    return std::unexpected(invalid_header("Excessive chunk count (>4096)"));
  h.chunks.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t e[24];
    if (auto r = read(s, e, 24); !r) return std::unexpected(r.error());
    h.chunks.push_back(
        {load<std::uint64_t>(e), load<std::uint64_t>(e + 8), load<std::uint64_t>(e + 16)});
  }
  return h;
}

// Goes through the whole table instead of stopping at the first match, because the wanted id has
// to be unique.
std::expected<RcsChunkEntry, RcsError> find_rcs_chunk(const RcsHeader& h, std::uint64_t id,
                                                      std::uint64_t header_end,
                                                      std::uint64_t length) {
  const RcsChunkEntry* found = nullptr;
  for (const RcsChunkEntry& e : h.chunks) {
    if (e.id != id) continue;
    if (found) return std::unexpected(corrupted("Duplicate chunk " + std::to_string(id)));
    found = &e;
  }
  if (!found)
    return std::unexpected(
        RcsError{RcsErrorKind::ChunkNotFound,
                 "Required chunk id=" + std::to_string(id) + " not found in RCS table"});
  std::uint64_t end;
  // The overflow test comes first: an offset near 2^64 plus its size could wrap to a small end and
  // pass the length test. An empty chunk that starts exactly at the end of the file is accepted.
  if (__builtin_add_overflow(found->offset, found->size, &end) || found->offset < header_end ||
      end > length)
    return std::unexpected(corrupted("Chunk " + std::to_string(id) + " lies outside the file"));
  return *found;
}

std::expected<std::uint64_t, RcsError> voxel_payload_end(const RcsVoxel& v) {
  std::uint64_t end;
  if (__builtin_add_overflow(v.payload_start, std::uint64_t{v.byte_size}, &end))
    return std::unexpected(
        corrupted("Voxel " + std::to_string(v.index) + " payload offset overflows"));
  return end;
}

// r must point to a full record. payload_start is not stored there; the caller derives it from the
// sizes of the voxels before.
std::expected<RcsVoxel, RcsError> parse_rcs_voxel(const std::uint8_t* r, std::uint64_t index,
                                                  std::uint64_t payload_start) {
  RcsVoxel v;
  v.index = index;
  v.first_box = load_box(r);
  v.second_box = load_box(r + 48);
  if (!rcs_box_is_valid(v.first_box) || !rcs_box_is_valid(v.second_box))
    return std::unexpected(corrupted("Voxel " + std::to_string(index) + " has invalid bounds"));
  v.id_count = load<std::uint32_t>(r + 96);
  v.point_count = load<std::uint32_t>(r + 100);
  v.byte_size = load<std::uint32_t>(r + 104);
  // Widened first, as the product can exceed 32 bits. Once it is known to fit in byte_size,
  // read_voxel_points can subtract it without going below zero.
  const std::uint64_t points = std::uint64_t{v.point_count} * kRcsPointRecord;
  if (points > v.byte_size)
    return std::unexpected(corrupted("Voxel " + std::to_string(index) + ": byte_size (" +
                                     std::to_string(v.byte_size) + ") < points size (" +
                                     std::to_string(points) + ")"));
  v.payload_start = payload_start;
  if (auto end = voxel_payload_end(v); !end) return std::unexpected(end.error());
  // id_count keeps the stored number even above 16, so loops over ids must go by ids.size().
  for (std::uint32_t i = 0; i < std::min<std::uint32_t>(v.id_count, 16); ++i)
    v.ids.push_back(load<std::uint32_t>(r + 108 + 4 * i));
  return v;
}

std::expected<void, RcsError> read_voxel_directory(RcsReader& reader, const RcsChunkEntry& dir,
                                                   const RcsChunkEntry& payload) {
  RcsSource& s = *reader.source;
  if (dir.size < 8 || payload.offset + payload.size < payload.offset)
    return std::unexpected(invalid_header("Invalid voxel chunk bounds"));
  if (auto r = seek(s, dir.offset); !r) return std::unexpected(r.error());
  std::uint8_t head[8];
  if (auto r = read(s, head, 8); !r) return std::unexpected(r.error());
  const std::uint64_t count = load<std::uint64_t>(head);
  // Divides instead of multiplying, so a huge count cannot wrap past the check; dir.size >= 8 was
  // ensured above. A directory of 744 bytes allows (744 - 8) / 368 = 2 voxels.
  if (count > kMaxRcsVoxels || count > (dir.size - 8) / kRcsVoxelRecord)
    return std::unexpected(invalid_header("Voxel count exceeds directory bounds"));
  try {
    reader.voxels.reserve(count);
    reader.cumulative.reserve(count);
  } catch (const std::bad_alloc&) {
    return std::unexpected(invalid_header("Cannot allocate voxel directory"));
  }
  constexpr std::uint64_t kBatch = 128;
  std::vector<std::uint8_t> buffer(kBatch * kRcsVoxelRecord);
  const std::uint64_t payload_end = payload.offset + payload.size;
  std::uint64_t start = payload.offset;
  std::uint64_t total = 0;
  for (std::uint64_t done = 0; done < count;) {
    const std::uint64_t n = std::min(kBatch, count - done);
    if (auto r = read(s, buffer.data(), n * kRcsVoxelRecord); !r) return std::unexpected(r.error());
    for (std::uint64_t i = 0; i < n; ++i, ++done) {
      auto voxel = parse_rcs_voxel(buffer.data() + i * kRcsVoxelRecord, done, start);
      if (!voxel) return std::unexpected(voxel.error());
      const std::uint64_t end = *voxel_payload_end(*voxel);
      if (end > payload_end)
        return std::unexpected(
            corrupted("Voxel " + std::to_string(done) + " exceeds the point payload chunk"));
      // The next payload begins where this one ends, so a changed byte_size shifts all voxels
      // after it. Bytes left over at the end of the payload chunk are accepted.
      start = end;
      total += voxel->point_count;
      // voxels and cumulative grow together and share their index, which read_point_ranges relies
      // on.
      reader.voxels.push_back(std::move(*voxel));
      reader.cumulative.push_back(total);
    }
  }
  return {};
}

// The first 64-bit word holds three 18-bit step counts and then 10 more bits. The largest count,
// 262,143, lies 262.143 from the corner.
RcsPoint decode_point(const std::uint8_t* r, const Vec3& corner) {
  const std::uint64_t q = load<std::uint64_t>(r);
  RcsPoint p;
  p.x = corner[0] + 0.001 * static_cast<double>(q & 0x3FFFF);
  p.y = corner[1] + 0.001 * static_cast<double>((q >> 18) & 0x3FFFF);
  p.z = corner[2] + 0.001 * static_cast<double>((q >> 36) & 0x3FFFF);
  p.value10 = static_cast<std::uint16_t>(q >> 54);
  p.colour = {r[8], r[9], r[10], r[11]};
  p.value14 = static_cast<std::uint16_t>(load<std::uint16_t>(r + 12) & 0x3FFF);
  p.value16 = load<std::uint16_t>(r + 14);
  return p;
}

// first and last number the points inside this voxel, last excluded. scratch must hold at least
// one record, or batch would be 0 and the loop would never advance.
std::expected<void, RcsError> read_voxel_points(RcsSource& s, const RcsVoxel& v,
                                                std::uint64_t first, std::uint64_t last,
                                                std::vector<std::uint8_t>& scratch,
                                                const RcsSink& sink) {
  // The points are the payload's last point_count records.
  const std::uint64_t points_at =
      v.payload_start + v.byte_size - std::uint64_t{v.point_count} * kRcsPointRecord;
  // With byte_size 120 and 5 points, the records start 120 - 80 = 40 bytes into the payload. Later
  // batches go on from where the last read stopped, so the sink must not move the source.
  if (auto r = seek(s, points_at + kRcsPointRecord * first); !r) return std::unexpected(r.error());
  const std::uint64_t batch = scratch.size() / kRcsPointRecord;
  for (std::uint64_t at = first; at < last;) {
    const std::uint64_t n = std::min(batch, last - at);
    if (auto r = read(s, scratch.data(), n * kRcsPointRecord); !r)
      return std::unexpected(r.error());
    for (std::uint64_t i = 0; i < n; ++i)
      if (auto taken = sink(decode_point(scratch.data() + i * kRcsPointRecord, v.first_box.min));
          !taken)
        return std::unexpected(taken.error());
    at += n;
  }
  return {};
}

}  // namespace

RcsChunkKind RcsChunkEntry::kind() const {
  switch (id) {
    case 1: return RcsChunkKind::Points;
    case 2: return RcsChunkKind::VoxelDirectory;
    case 3: return RcsChunkKind::Id3;
    case 11: return RcsChunkKind::Id11;
    default: return RcsChunkKind::Other;
  }
}

// Finiteness is tested explicitly because comparisons with NaN are false, so min > max alone would
// let NaN through. A flat box, with min equal to max, is valid.
bool rcs_box_is_valid(const RcsBox& box) {
  for (int a = 0; a < 3; ++a)
    if (!std::isfinite(box.min[a]) || !std::isfinite(box.max[a]) || box.min[a] > box.max[a])
      return false;
  return true;
}

std::expected<RcsReader, RcsError> open_rcs(RcsSource& source) {
  RcsReader reader;
  reader.source = &source;
  if (auto r = seek(source, 0); !r) return std::unexpected(r.error());
  auto header = read_rcs_header(source);
  if (!header) return std::unexpected(header.error());
  reader.header = std::move(*header);
  const RcsHeader& h = reader.header;
  const std::uint64_t header_end = 301 + 24 * std::uint64_t{h.chunks.size()};
  const std::uint64_t length = source.length();
  bool finite = rcs_box_is_valid(h.first_box) && rcs_box_is_valid(h.second_box);
  for (int a = 0; a < 3; ++a)
    finite = finite && std::isfinite(h.origin[a]) && std::isfinite(h.rotation[a]) &&
             std::isfinite(h.scale[a]);
  if (!finite) return std::unexpected(invalid_header("Invalid scan bounds or transform"));
  auto payload = find_rcs_chunk(h, 1, header_end, length);
  if (!payload) return std::unexpected(payload.error());
  auto dir = find_rcs_chunk(h, 2, header_end, length);
  if (!dir) return std::unexpected(dir.error());
  // Both ranges are half-open, so chunks that merely touch pass, in either order. The sums cannot
  // wrap, as find_rcs_chunk has checked them.
  if (dir->offset < payload->offset + payload->size && payload->offset < dir->offset + dir->size)
    return std::unexpected(invalid_header("Point and voxel chunks overlap"));
  if (auto r = read_voxel_directory(reader, *dir, *payload); !r) return std::unexpected(r.error());
  return reader;
}

// Ranges are served in the order given, without merging, so overlapping ones deliver their shared
// points twice. Each is checked when its turn comes, so points of earlier ranges have already
// reached the sink when a later one fails.
std::expected<void, RcsError> read_point_ranges(const RcsReader& reader,
                                                const RcsRangeSource& ranges, const RcsSink& sink) {
  std::vector<std::uint8_t> scratch(4096 * kRcsPointRecord);
  const std::vector<std::uint64_t>& cum = reader.cumulative;
  while (const auto range = ranges()) {
    const auto [start, end] = *range;
    if (end < start || end > reader.points())
      return std::unexpected(corrupted("Point range " + std::to_string(start) + ".." +
                                       std::to_string(end) + " is outside the voxel directory"));
    if (start == end) continue;
    // The first voxel whose total is above start, and below it the first whose total reaches end.
    // With totals 5, 10, 15 the range 4..11 gives voxels 0 to 2; a start of 5 gives voxel 1, whose
    // first point it is.
    const std::size_t first =
        static_cast<std::size_t>(std::upper_bound(cum.begin(), cum.end(), start) - cum.begin());
    const std::size_t last =
        static_cast<std::size_t>(std::lower_bound(cum.begin(), cum.end(), end) - cum.begin());
    for (std::size_t v = first; v <= last && v < cum.size(); ++v) {
      // Turns the range into one local to the voxel. For 4..11 above, voxel 0 gives 4..5, voxel 1
      // gives 0..5 and voxel 2 gives 0..1, seven points in all.
      const std::uint64_t voxel_first = cum[v] - reader.voxels[v].point_count;
      const std::uint64_t from = start > voxel_first ? start - voxel_first : 0;
      const std::uint64_t to = std::min(end, cum[v]) - voxel_first;
      // An empty voxel repeats the total before it, so from and to are both 0.
      if (from >= to) continue;
      if (auto r = read_voxel_points(*reader.source, reader.voxels[v], from, to, scratch, sink); !r)
        return std::unexpected(r.error());
    }
  }
  return {};
}

}  // namespace dorvek::rcs
