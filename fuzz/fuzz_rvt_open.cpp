// Opens arbitrary bytes as a Revit file and reads everything a reader would:
// every stream (bounded), its payload with the checksum blocks removed, and
// the gzip members the readers inflate.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "quelmar/container/bch.hpp"
#include "quelmar/container/compression.hpp"
#include "quelmar/container/reader.hpp"

namespace {

// Large enough for every stream a fuzz input can hold; small enough that a
// lying length is refused instead of read.
constexpr std::uint64_t fuzz_stream_limit = 64u << 20;
constexpr std::size_t partition_member_offset = 44;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto rvt = quelmar::RvtFile::open_bytes(std::vector<std::uint8_t>(data, data + size));
  if (!rvt) return 0;
  (void)rvt->uses_crc_blocks();
  (void)rvt->first_partition_stream();
  for (const auto& name : rvt->list_streams()) {
    (void)rvt->stream_size(name);
    const auto raw = rvt->read_stream(name, fuzz_stream_limit);
    if (!raw) continue;
    const auto stripped = quelmar::strip_crc_blocks(*raw);
    const auto payload = rvt->read_stream_payload(name, fuzz_stream_limit);
    const std::span<const std::uint8_t> bytes = payload ? *payload : stripped;
    (void)quelmar::inflate_first_gzip_member(bytes);
    (void)quelmar::inflate_gzip_frame(bytes, bytes.size());
    if (bytes.size() > partition_member_offset)
      (void)quelmar::inflate_gzip_frame(bytes.subspan(partition_member_offset), 0);
  }
  return 0;
}
