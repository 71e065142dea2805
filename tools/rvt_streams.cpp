// rvt-streams: lists every stream of a Revit file with its size, whether it
// is stored in checksum blocks and whether its gzip member inflates.
//
//   rvt-streams <file.rvt>
//
// Exit code 0 when the file opens and every stream reads, 2 with the error
// text when it does not, 1 for a wrong command line.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "quelmar/container/bch.hpp"
#include "quelmar/container/bch_parity.hpp"
#include "quelmar/container/compression.hpp"
#include "quelmar/container/reader.hpp"

namespace {

using quelmar::RvtError;
using quelmar::RvtFile;
using quelmar::RvtResult;

// Partition streams start with a fixed header before their first frame's member.
constexpr std::size_t partition_member_offset = 44;

// Only a regular file no larger than the reader accepts is read: a folder,
// a device or a pipe gets its error instead of an exception or an endless
// read, and the size is checked before the buffer is allocated.
RvtResult<std::vector<std::uint8_t>> read_file(const char* path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec) return quelmar::fail(RvtError::io(ec));
  if (fs::is_directory(status))
    return quelmar::fail(RvtError::io(std::make_error_code(std::errc::is_a_directory)));
  if (!fs::is_regular_file(status)) return quelmar::fail(RvtError::io("not a regular file"));
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return quelmar::fail(RvtError::io(ec));
  const std::uint64_t limit = quelmar::ReadLimits{}.max_buffer_bytes;
  if (size > limit)
    return quelmar::fail(
        RvtError::io(fmt::format("the file's {} bytes exceed the limit of {}", size, limit)));
  std::ifstream in(path, std::ios::binary);
  if (!in) return quelmar::fail(RvtError::io(std::error_code(errno, std::generic_category())));
  std::vector<std::uint8_t> bytes(size);
  // istream::read reports a failed read as a state, never as an exception.
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (in.bad() || static_cast<std::uintmax_t>(in.gcount()) != size)
    return quelmar::fail(RvtError::io(std::make_error_code(std::errc::io_error)));
  return bytes;
}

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
  auto bytes = read_file(argv[1]);
  if (!bytes) {
    std::fprintf(stderr, "rvt-streams: %s: %s\n", argv[1], bytes.error().display().c_str());
    return 2;
  }
  auto rvt = RvtFile::open_bytes(std::move(*bytes));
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
