// rvt-streams: lists every stream of a Revit file with its size, whether it
// is stored in checksum blocks and whether its gzip member inflates.
//
//   rvt-streams <file.rvt>
//
// Exit code 0 when the file opens and every stream reads, 2 with the error
// text when it does not, 1 for a wrong command line.

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quelmar/container/bch.hpp"
#include "quelmar/container/bch_parity.hpp"
#include "quelmar/container/compression.hpp"
#include "quelmar/container/reader.hpp"

namespace {

using quelmar::RvtFile;

// Partition streams start with a fixed header before their first frame's member.
constexpr std::size_t partition_member_offset = 44;

bool every_block_verifies(std::span<const std::uint8_t> raw) {
  if (raw.empty()) return false;
  for (std::size_t at = 0; at < raw.size(); at += quelmar::checksum_block_bytes) {
    const std::size_t len = std::min<std::size_t>(quelmar::checksum_block_bytes, raw.size() - at);
    if (!quelmar::verify_checksum_block(raw.subspan(at, len))) return false;
  }
  return true;
}

bool is_partition(const std::string& name) {
  return name.size() > 11 && name.starts_with("Partitions/");
}

bool has_gzip_signature(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t signature[] = {0x1f, 0x8b, 0x08};
  return std::search(bytes.begin(), bytes.end(), std::begin(signature), std::end(signature)) !=
         bytes.end();
}

// What the gzip layer makes of a stream's payload, as one column of text.
std::string gzip_column(const std::string& name, std::span<const std::uint8_t> payload) {
  if (is_partition(name)) {
    if (payload.size() <= partition_member_offset) return "no member";
    const auto frame = quelmar::inflate_gzip_frame(payload.subspan(partition_member_offset), 0);
    if (!frame) return frame.error().display();
    return fmt::format("inflates at {} to {} bytes", partition_member_offset, frame->size());
  }
  if (!has_gzip_signature(payload)) return "-";
  const auto member = quelmar::inflate_first_gzip_member(payload);
  if (!member) return member.error().display();
  return fmt::format("inflates at {} to {} bytes", member->offset, member->bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rvt-streams <file.rvt>\n");
    return 1;
  }
  // Read as used; a folder, device or unreadable path gets its I/O error,
  // and the size limit is checked before anything is read.
  auto rvt = RvtFile::open_path(argv[1]);
  if (!rvt) {
    std::fprintf(stderr, "rvt-streams: %s: %s\n", argv[1], rvt.error().display().c_str());
    return 2;
  }
  const auto limit = rvt->limits().max_stream_bytes;
  fmt::print("{}: checksum blocks: {}\n", argv[1], rvt->uses_crc_blocks() ? "yes" : "no");
  fmt::print("{:<40} {:>10}  {:<6}  {}\n", "stream", "bytes", "framed", "gzip");
  int status = 0;
  for (const auto& name : rvt->list_streams()) {
    const auto raw = rvt->read_stream(name, limit);
    if (!raw) {
      fmt::print(stderr, "rvt-streams: {}: {}\n", name, raw.error().display());
      status = 2;
      continue;
    }
    const auto payload = rvt->read_stream_payload(name, limit);
    if (!payload) {
      fmt::print(stderr, "rvt-streams: {}: {}\n", name, payload.error().display());
      status = 2;
      continue;
    }
    fmt::print("{:<40} {:>10}  {:<6}  {}\n", name, raw->size(),
               every_block_verifies(*raw) ? "yes" : "no", gzip_column(name, *payload));
  }
  return status;
}
