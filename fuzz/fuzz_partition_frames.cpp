// Treats arbitrary bytes as the payload of a partition stream: both frame
// indexers, inflating every frame and the whole partition, and the joined
// run scans of every frame kind with the record scanners behind them. The
// stream is read both as a file held in memory (frames and heads looked at
// where they lie) and through copies: the two must index and hand over the
// same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quelmar/container/crc32.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/inflated_partition.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/partition_reader.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/partitions/run_scan.hpp"

namespace {

// Small limits keep a lying size from costing the fuzzer time and memory.
constexpr std::uint64_t fuzz_frame_limit = 4u << 20;

// `held`: hands its bytes over in place, as a file held in memory does.
class MemorySource final : public quelmar::RawStreamSource {
 public:
  MemorySource(std::span<const std::uint8_t> bytes, bool held) : bytes_(bytes), held_(held) {}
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
  std::optional<std::span<const std::uint8_t>> in_place(std::uint64_t offset,
                                                        std::uint64_t length) const override {
    if (!held_ || offset > bytes_.size() || length > bytes_.size() - offset) return std::nullopt;
    return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool held_ = false;
  std::size_t pos_ = 0;
};

// What the scans of a stream hand over, summed up.
struct Handed {
  bool indexed = false;
  std::size_t frames = 0;
  std::vector<std::uint32_t> crcs;  // per hand-over, then per scan its skipped frames or error

  friend bool operator==(const Handed&, const Handed&) = default;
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
    Handed handed[2];
    for (const bool held : {false, true}) {
      Handed& out = handed[held ? 1 : 0];
      auto indexed = index_partition(
          CrcFileStreamReader(std::make_unique<MemorySource>(payload, held), crc_blocks),
          "Partitions/0", fuzz_frame_limit);
      if (!indexed) continue;
      out.indexed = true;
      out.frames = indexed->frames.size();
      for (const std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
        for (const unsigned width : {4u, 8u}) {
          ReaderFrameSource source(indexed->reader, indexed->max_inflated_bytes);
          const RunScanRequest request{.frame_kind = kind,
                                       .id_width = width,
                                       .max_inflated_bytes = fuzz_frame_limit,
                                       .unreadable = UnreadableFrame::Skip};
          const auto stats = scan_runs(indexed->frames, source, request, [&](const RunView& run) {
            out.crcs.push_back(crc32(run.bytes));
            if (kind == kPlainFrameKind) {
              (void)scan_plain_records(run.bytes, width);
            } else {
              for (const auto& s : scan_tagged_records(run.bytes, width)) {
                (void)record_checksum_matches(run.bytes, s);
              }
            }
            return RvtResult<VisitStep>(VisitStep::Continue);
          });
          const std::string error = stats ? std::string() : stats.error().text();
          out.crcs.push_back(
              stats ? static_cast<std::uint32_t>(stats->skipped_frames)
                    : crc32(std::span(reinterpret_cast<const std::uint8_t*>(error.data()),
                                      error.size())));
        }
      }
    }
    if (!(handed[0] == handed[1])) std::abort();
  }
  return 0;
}
