#include "quelmar/partitions/partition_reader.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/frame_layout.hpp"

namespace quelmar {
namespace {

constexpr std::uint64_t head_bytes = kFrameHeaderBytes + 3;
constexpr std::size_t search_window_bytes = 65536;

std::string entry_path(std::string_view name) {
  std::string path = "/";
  path += name.starts_with('/') ? name.substr(1) : name;
  return path;
}

bool streamed_header_ok(const FrameHeader& header, std::uint64_t p, std::uint64_t len,
                        std::span<const std::uint8_t> head) {
  const std::uint64_t stored = header.stored_len;
  // p + stored + 24 cannot overflow: p < len and stored < 2^32.
  if (p + stored + kFrameHeaderBytes + kFrameTailBytes > len) return false;
  if (stored < 3) return false;
  // records_len 0 is a real frame (it holds only the end record).
  return has_gzip_signature(head, kFrameHeaderBytes);
}

// From a refused header at p: the next head to try, or nothing at the end.
RvtResult<std::optional<std::uint64_t>> resynchronise(CrcFileStreamReader& reader, std::uint64_t p,
                                                      std::vector<std::uint8_t>& window) {
  const std::uint64_t len = reader.payload_len();
  p += 1;
  std::uint64_t h = p;
  window.resize(search_window_bytes);
  while (h < len && len - h >= 3) {
    const auto w = static_cast<std::size_t>(std::min<std::uint64_t>(len - h, search_window_bytes));
    if (auto sought = reader.seek(h); !sought) return fail(std::move(sought.error()));
    if (auto got = read_exact(reader, std::span(window).first(w)); !got) {
      return fail(std::move(got.error()));
    }
    if (auto s = find_gzip_signature(std::span<const std::uint8_t>(window).first(w), 0)) {
      const std::uint64_t q = h + *s;
      return std::optional<std::uint64_t>(
          std::max(p, q >= kFrameHeaderBytes ? q - kFrameHeaderBytes : 0));
    }
    if (w < 3) break;
    h += w - 2;  // the last two bytes again, for a signature across windows
  }
  return std::optional<std::uint64_t>();
}

}  // namespace

RvtResult<void> read_exact(CrcFileStreamReader& reader, std::span<std::uint8_t> dest) {
  std::size_t done = 0;
  while (done < dest.size()) {
    auto got = reader.read(dest.subspan(done));
    if (!got) return fail(std::move(got.error()));
    if (*got == 0) return fail(RvtError::io("failed to fill whole buffer"));
    done += *got;
  }
  return {};
}

RvtResult<CrcFileStreamReader> read_partition_stream(const RvtFile& file, std::string_view name) {
  const auto framed = file.checksum_blocks();
  if (!framed) return fail(framed.error());
  const bool crc_blocks = *framed;
  const auto path = entry_path(name);
  const auto entry = file.compound().entry(path);
  if (!entry || entry->kind != cfb::EntryKind::Stream) {
    return fail(RvtError::stream_not_found(std::string(name)));
  }
  auto stream = file.compound().open_stream(path);
  if (!stream) return fail(RvtError::io(std::move(stream.error().message)));
  const std::uint64_t size = stream->length();
  const std::uint64_t limit = file.limits().max_buffer_bytes;
  if (size > limit) {
    return fail(RvtError::cfb(
        fmt::format("partition '{}' size {} exceeds file limit {}", name, size, limit)));
  }
  return CrcFileStreamReader(std::move(*stream), crc_blocks);
}

bool stream_exceeds_limit(const RvtFile& file, std::string_view name) {
  const auto size = file.stream_size(name);
  return size && *size > file.limits().max_stream_bytes;
}

RvtResult<StreamedPartition> index_partition(CrcFileStreamReader reader, std::string_view name,
                                             std::uint64_t max_inflated_bytes) {
  std::vector<StreamedFrameEntry> frames;
  std::vector<std::uint8_t> window;
  std::array<std::uint8_t, head_bytes> head{};
  const std::uint64_t len = reader.payload_len();
  std::uint64_t p = kPartitionHeaderBytes;
  std::uint64_t unreadable_headers = 0;
  while (p < len && len - p >= head_bytes) {
    if (auto sought = reader.seek(p); !sought) return fail(std::move(sought.error()));
    if (auto got = read_exact(reader, head); !got) return fail(std::move(got.error()));
    const FrameHeader header = parse_frame_header(head.data());
    if (streamed_header_ok(header, p, len, head)) {
      if (frames.size() == kMaxPartitionFrames) {
        return fail(RvtError::limit_exceeded(
            fmt::format("partition '{}' exceeds the frame count limit", name)));
      }
      frames.push_back(
          {p + kFrameHeaderBytes, header.stored_len, header.records_len, header.frame_kind});
      p += header.stored_len + kFrameHeaderBytes + kFrameTailBytes;
      continue;
    }
    // A member where the header's own would begin: its frame is there,
    // its header damaged (a frame without one never starts so).
    if (has_gzip_signature(head, kFrameHeaderBytes)) ++unreadable_headers;
    auto next = resynchronise(reader, p, window);
    if (!next) return fail(std::move(next.error()));
    if (!*next) break;
    p = **next;
  }
  if (frames.empty()) {
    return fail(
        RvtError::malformed(fmt::format("partition '{}' has no readable frame headers", name)));
  }
  return StreamedPartition{std::move(frames), std::move(reader), max_inflated_bytes,
                           std::string(name), unreadable_headers};
}

RvtResult<StreamedPartition> read_partition(const RvtFile& file, std::string_view name) {
  auto reader = read_partition_stream(file, name);
  if (!reader) return fail(std::move(reader.error()));
  return index_partition(std::move(*reader), name, file.limits().max_inflated_bytes);
}

}  // namespace quelmar
