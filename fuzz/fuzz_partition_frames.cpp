// Treats arbitrary bytes as the payload of a partition stream: both frame
// indexers, inflating every frame and the whole partition, and the joined
// run scans of every frame kind with the record scanners behind them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/inflated_partition.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/partition_reader.hpp"
#include "quelmar/partitions/run_scan.hpp"

namespace {

// Small limits keep a lying size from costing the fuzzer time and memory.
constexpr std::uint64_t fuzz_frame_limit = 4u << 20;

class MemorySource final : public quelmar::RawStreamSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t length() const override { return bytes_.size(); }
  std::uint64_t position() const override { return pos_; }
  quelmar::RvtResult<std::size_t> read(std::span<std::uint8_t> dest) override {
    const std::size_t n = pos_ >= bytes_.size() ? 0 : std::min(dest.size(), bytes_.size() - pos_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), n, dest.begin());
    pos_ += n;
    return n;
  }
  quelmar::RvtResult<void> seek_to(std::uint64_t offset) override {
    pos_ = static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes_.size()));
    return {};
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelmar;
  const std::span<const std::uint8_t> payload(data, size);
  const PartitionIndex index = partition_frames_of(payload);
  for (const auto& frame : index.frames) {
    (void)frame_member_len(payload, frame);
    (void)inflate_partition_frame(payload, frame, fuzz_frame_limit);
  }
  (void)inflate_partition(payload, 16u << 20);

  // Framing on and off: the same bytes read as a checksum-block stream too.
  for (const bool crc_blocks : {false, true}) {
    auto indexed =
        index_partition(CrcFileStreamReader(std::make_unique<MemorySource>(payload), crc_blocks),
                        "Partitions/0", fuzz_frame_limit);
    if (!indexed) continue;
    for (const std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
      for (const unsigned width : {4u, 8u}) {
        ReaderFrameSource source(indexed->reader, indexed->max_inflated_bytes);
        const RunScanRequest request{.frame_kind = kind,
                                     .id_width = width,
                                     .max_inflated_bytes = fuzz_frame_limit,
                                     .unreadable = UnreadableFrame::Skip};
        (void)scan_runs(indexed->frames, source, request, [&](const RunView& run) {
          if (kind == kPlainFrameKind) {
            (void)scan_plain_records(run.bytes, width);
          } else {
            for (const auto& s : scan_tagged_records(run.bytes, width)) {
              (void)record_checksum_matches(run.bytes, s);
            }
          }
          return RvtResult<VisitStep>(VisitStep::Continue);
        });
      }
    }
  }
  return 0;
}
