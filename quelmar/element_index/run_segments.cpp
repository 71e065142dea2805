#include "quelmar/element_index/run_segments.hpp"

#include <fmt/format.h>

#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {

std::size_t run_end(std::span<const PartitionFrame> frames, std::size_t first) {
  std::size_t last = first + 1;
  while (last < frames.size() && frames[last].frame_kind == frames[first].frame_kind) ++last;
  return last;
}

bool is_record_frame_kind(std::uint32_t kind) {
  return kind == kPlainFrameKind || kind == kElementFrameKind || kind == kGraphicsFrameKind;
}

RvtResult<void> for_each_run_segment(std::span<const std::uint8_t> payload,
                                     std::span<const PartitionFrame> frames, std::size_t first,
                                     std::size_t last, unsigned id_width, std::uint64_t limit,
                                     const std::string& name, RunState& segment,
                                     const std::function<RvtResult<void>(RunState&)>& visit) {
  const std::uint32_t kind = frames[first].frame_kind;
  const bool plain = kind == kPlainFrameKind;
  const auto restart = [&] {
    segment.kind = kind;
    segment.frames.clear();
    segment.ends.clear();
    segment.joined.clear();
    segment.records.clear();
  };
  restart();
  std::uint64_t resume = 0;
  for (std::size_t fi = first; fi < last; ++fi) {
    const PartitionFrame& frame = frames[fi];
    const std::uint64_t len = frame_member_len(payload, frame);
    if (frame.member_offset > payload.size() || len > payload.size() - frame.member_offset)
      return fail(RvtError::malformed("truncated partition frame"));
    const std::uint64_t room = limit - std::min<std::uint64_t>(limit, segment.joined.size());
    auto done = inflate_member_into(payload.subspan(frame.member_offset, len), frame.records_len,
                                    room, segment.joined);
    if (!done) {
      if (done.error().kind() == RvtErrorKind::DecompressionLimit && !segment.joined.empty())
        return fail(RvtError::limit_exceeded(fmt::format("{}: partition run too large", name)));
      return fail(done.error());
    }
    segment.frames.push_back(fi);
    segment.ends.push_back(segment.joined.size());
    resume = complete_records_end(segment.joined, resume, id_width, plain, limit);
    if (resume != segment.joined.size() && fi + 1 < last) continue;
    segment.records = plain ? scan_plain_records(segment.joined, id_width)
                            : scan_tagged_records(segment.joined, id_width);
    if (auto r = visit(segment); !r) return r;
    restart();
    resume = 0;
  }
  return {};
}

}  // namespace quelmar
