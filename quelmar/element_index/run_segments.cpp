#include "quelmar/element_index/run_segments.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "quelmar/base/pool_threads.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/frame_inflate_ahead.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {

namespace {

// A group inflated ahead on the pool: two frames per thread, so that the
// threads stay busy while the caller joins and scans the frames in turn,
// and no more than some megabytes of frames by their size hints (real
// frames inflate to 128 KB at most), which is what the group holds at once.
// The threads the process allows, not the arena's: under a limit of one
// the group inflated on the caller all the same, a group's frames held at
// once in buffers of their own and each copied into the segment after.
std::size_t ahead_group_frames() {
  const std::size_t threads = pool_threads();
  return threads <= 1 ? 1 : std::min<std::size_t>(2 * threads, 64);
}
constexpr std::uint64_t kAheadGroupHintBytes = std::uint64_t{1} << 20;

}  // namespace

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
                                     const std::function<RvtResult<void>(RunState&)>& visit,
                                     RunInflation inflation, const KnownSegments& known) {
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
  const std::size_t group = inflation == RunInflation::AheadOnPool ? ahead_group_frames() : 1;
  std::vector<FrameJob> jobs;
  std::vector<UninitBytes> outputs;
  // Frames from `at`, a segment's first, that the caller takes.
  const auto taken_from = [&](std::size_t at) -> std::size_t {
    return known ? std::min(known(at), last - at) : 0;
  };
  for (std::size_t g = first; g < last;) {
    if (segment.frames.empty())
      if (const std::size_t taken = taken_from(g); taken != 0) {
        g += taken;
        continue;
      }
    // The next group: frames that lie inside the payload, up to the first
    // that does not (it fails in its turn, once the frames before it were
    // handed on).
    std::size_t h = g;
    std::uint64_t hinted = 0;
    jobs.clear();
    while (h < last && h - g < group) {
      const PartitionFrame& frame = frames[h];
      const std::uint64_t len = frame_member_len(payload, frame);
      if (frame.member_offset > payload.size() || len > payload.size() - frame.member_offset) break;
      if (h > g && hinted + frame.records_len > kAheadGroupHintBytes) break;
      hinted += frame.records_len;
      // The stored bytes with their trailer: the pool's inflater finds the
      // member in them by the same rule.
      jobs.push_back({payload.subspan(frame.member_offset, frame.stored_len), frame.member_offset,
                      frame.records_len, frame.frame_kind});
      ++h;
    }
    if (h == g) return fail(RvtError::malformed("truncated partition frame"));
    if (outputs.size() < jobs.size()) outputs.resize(jobs.size());
    // Each frame inflated ahead is joined as it is; one that failed there,
    // or gave more than the segment has room for, is inflated again in its
    // turn as a frame inflated on the caller is, which decides its error.
    std::optional<FrameInflateAhead> ahead;
    if (jobs.size() >= 2) ahead.emplace(jobs, limit, outputs);
    // Where the next group starts: behind the group, or behind segments the
    // caller took within it (the frames inflated ahead for them are dropped).
    std::size_t next = h;
    for (std::size_t k = 0; k < jobs.size(); ++k) {
      const std::size_t fi = g + k;
      const std::uint64_t room = limit - std::min<std::uint64_t>(limit, segment.joined.size());
      bool joined = false;
      if (ahead) {
        auto bytes = ahead->take(k);
        if (bytes && bytes->size() <= room) {
          segment.joined.insert(segment.joined.end(), bytes->begin(), bytes->end());
          joined = true;
        }
        // Joined: its buffer goes now. Kept for the next group, the buffers
        // of every run scanned side by side held a group each for as long
        // as the runs took (2013_instparam's peak on 8 threads, 3.5 -> 4.4
        // times the file).
        UninitBytes().swap(outputs[k]);
      }
      if (!joined) {
        const auto member = jobs[k].stored.first(frame_member_len(payload, frames[fi]));
        auto done = inflate_member_into(member, frames[fi].records_len, room, segment.joined);
        if (!done) {
          if (done.error().kind() == RvtErrorKind::DecompressionLimit && !segment.joined.empty())
            return fail(RvtError::limit_exceeded(fmt::format("{}: partition run too large", name)));
          return fail(done.error());
        }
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
      if (fi + 1 < h)
        if (const std::size_t taken = taken_from(fi + 1); taken != 0) {
          next = fi + 1 + taken;
          break;
        }
    }
    g = next;
  }
  return {};
}

}  // namespace quelmar
