/*
 * Collects the partition payloads one stream after another, cuts them into gzip members, then
 * inflates the members in parallel and keeps only counts. The member list holds spans into the
 * payloads, so those must stay in place and unchanged until the parallel loop ends. The threads
 * share that list read-only and add to two atomic totals.
 */
#include "open_floor.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <libdeflate.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/partition_scan.hpp"

namespace quelmar::bench {

OpenFloor open_floor(const std::filesystem::path& path) {
  OpenFloor floor;
  auto bytes = corpus::read_file_bytes(path);
  floor.file_bytes = bytes.size();
  auto file = RvtFile::open_bytes(std::move(bytes));
  if (!file) return {};
  std::vector<std::vector<std::uint8_t>> partitions;
  const auto partition_names = partition_stream_names(*file);
  for (const std::string& name : file->list_streams()) {
    // As large as the open reads a stream: a grown project's partition is
    // past the limit of a stream read whole elsewhere.
    auto payload = file->read_stream_payload(name, file->limits().max_buffer_bytes);
    if (!payload) {
      ++floor.unread_streams;
      continue;
    }
    ++floor.streams;
    if (std::find(partition_names.begin(), partition_names.end(), name) != partition_names.end())
      partitions.push_back(std::move(*payload));
  }
  struct Member {
    std::span<const std::uint8_t> bytes;
    std::uint32_t stated = 0;
  };
  std::vector<Member> members;
  for (const auto& payload : partitions)
    for (const PartitionFrame& frame : partition_frames_of(payload).frames) {
      const auto len = frame_member_len(payload, frame);
      // The offset is tested first so the subtraction cannot wrap: with a 100-byte payload, offset
      // 90 and length 18, 18 > 10 skips the frame. A gzip header (10 bytes) and trailer (8) need
      // at least 18. Skipped frames count neither as frames nor as failed.
      if (frame.member_offset > payload.size() || len > payload.size() - frame.member_offset ||
          len < 18)
        continue;
      const auto member = std::span(payload).subspan(frame.member_offset, len);
      // A gzip member ends with its uncompressed size, modulo 2^32, in little-endian order.
      members.push_back({member, load_u32le(member.data() + member.size() - 4)});
    }
  using Decompressor = std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)>;
  // One libdeflate decompressor must not serve two threads at once, so each thread makes its own
  // on first use.
  tbb::enumerable_thread_specific<Decompressor> decompressors(
      [] { return Decompressor(libdeflate_alloc_decompressor(), libdeflate_free_decompressor); });
  tbb::enumerable_thread_specific<std::vector<std::uint8_t>> outputs;
  std::atomic<std::uint64_t> inflated = 0, failed = 0;
  tbb::parallel_for(std::size_t{0}, members.size(), [&](std::size_t i) {
    const Member& m = members[i];
    std::vector<std::uint8_t>& out = outputs.local();
    // The buffer keeps its capacity from member to member, which spares most allocations.
    out.resize(m.stated);
    std::size_t produced = 0;
    const auto result =
        libdeflate_gzip_decompress(decompressors.local().get(), m.bytes.data(), m.bytes.size(),
                                   out.data(), out.size(), &produced);
    if (result == LIBDEFLATE_SUCCESS)
      inflated += produced;
    else
      ++failed;
  });
  floor.frames = members.size();
  floor.inflated_bytes = inflated;
  floor.failed_frames = failed;
  return floor;
}

}  // namespace quelmar::bench
