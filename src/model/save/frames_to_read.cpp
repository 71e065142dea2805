#include "src/model/save/frames_to_read.hpp"

#include <algorithm>
#include <limits>

#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/element_index/run_segments.hpp"

namespace dorvek {

quelmar::FramesWalked frames_to_read(const std::vector<std::string>& streams,
                                     const std::vector<RewrittenFrames>& rewritten,
                                     const quelmar::RecordLocations& locations,
                                     const std::unordered_set<std::int64_t>& wanted,
                                     const std::set<std::uint64_t>& mentioned) {
  quelmar::FramesWalked out;
  for (const std::string& name : streams) {
    std::optional<std::uint32_t> stream;
    for (std::size_t s = 0; s < locations.streams.size(); ++s)
      if (locations.streams[s].name == name) stream = static_cast<std::uint32_t>(s);
    if (!stream) continue;
    const auto& before = locations.streams[*stream].frames;
    const std::size_t n = before.size();
    std::vector<std::uint64_t> offsets;
    std::vector<bool> kept;
    const auto written = std::find_if(rewritten.begin(), rewritten.end(),
                                      [&](const RewrittenFrames& r) { return r.stream == name; });
    if (written == rewritten.end()) {
      // Not rewritten: every frame is the opened file's.
      for (const auto& f : before) offsets.push_back(f.member_offset);
      kept.assign(n, true);
    } else {
      if (written->kept.size() != n || written->written_offsets.size() != n) continue;
      offsets = written->written_offsets;
      kept = written->kept;
    }
    // The segments of the stream's records by first frame, and those that
    // hold or mention what the read wants: by frame, not in maps, for a
    // grown partition lists a million records.
    constexpr std::uint32_t kNoSegment = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> segments(n, kNoSegment);
    std::vector<bool> needed(n, false);
    for (const quelmar::RecordLocation& r : locations.records) {
      if (r.stream != *stream || r.first_frame >= n) continue;
      if (segments[r.first_frame] == kNoSegment) segments[r.first_frame] = r.frames;
      if (!needed[r.first_frame] && wanted.contains(static_cast<std::int64_t>(r.id)))
        needed[r.first_frame] = true;
    }
    if (locations.mentions_indexed) {
      const std::uint64_t mask = locations.id_width >= 8
                                     ? std::numeric_limits<std::uint64_t>::max()
                                     : (std::uint64_t{1} << (8 * locations.id_width)) - 1;
      for (std::uint64_t id : mentioned)
        for (const quelmar::IdMention& m : locations.mentions_of(id & mask))
          if (m.stream == *stream && m.first_frame < n) needed[m.first_frame] = true;
    }
    // Frames of no records are never walked by a read of elements; a
    // segment is left out when the save kept every frame of it in place
    // and it holds nothing wanted. Everything else is walked.
    std::vector<bool> walk(n, true);
    for (std::size_t k = 0; k < n; ++k)
      if (!quelmar::is_record_frame_kind(before[k].frame_kind)) walk[k] = false;
    for (std::uint32_t first = 0; first < n; ++first) {
      const std::uint32_t count = segments[first];
      if (count == kNoSegment || needed[first] || count == 0 || first + count > n) continue;
      bool whole = true;
      for (std::uint32_t i = 0; i < count && whole; ++i)
        whole = kept[first + i] && quelmar::is_record_frame_kind(before[first + i].frame_kind);
      if (whole)
        for (std::uint32_t i = 0; i < count; ++i) walk[first + i] = false;
    }
    std::vector<std::uint64_t> walked;
    bool left_out = false;
    for (std::size_t k = 0; k < n; ++k) {
      if (walk[k])
        walked.push_back(offsets[k]);
      else
        left_out = left_out || quelmar::is_record_frame_kind(before[k].frame_kind);
    }
    if (!left_out) continue;
    out.emplace(name, std::move(walked));
  }
  return out;
}

}  // namespace dorvek
