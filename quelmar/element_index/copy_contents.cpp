#include "quelmar/element_index/copy_contents.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {
namespace {

using Key = std::pair<std::uint64_t, std::uint32_t>;  // (id, frame kind)

// What the copies of one (id, kind) held, as far as they were read.
struct CopiesSeen {
  std::vector<std::uint8_t> first;  // the first copy's body
  std::size_t listed = 0;           // copies the locations name
  std::size_t read = 0;             // copies found and checked
  bool differ = false;
};

// The frames [first, first + count) of a stream, inflated and joined: a
// record may cross frame boundaries inside its segment.
std::optional<std::vector<std::uint8_t>> joined_segment(const RvtFile& file,
                                                        std::span<const std::uint8_t> payload,
                                                        const LocatedStream& stream,
                                                        std::uint32_t first, std::uint32_t count) {
  std::vector<std::uint8_t> joined;
  for (std::uint32_t f = first; f < first + count; ++f) {
    if (f >= stream.frames.size()) return std::nullopt;
    auto inflated =
        inflate_partition_frame(payload, stream.frames[f], file.limits().max_inflated_bytes);
    if (!inflated) return std::nullopt;
    joined.insert(joined.end(), inflated->begin(), inflated->end());
  }
  return joined;
}

}  // namespace

std::unordered_set<std::uint64_t> elements_with_identical_copies(
    const RvtFile& file, const RecordLocations& locations, std::span<const std::uint64_t> ids) {
  const std::unordered_set<std::uint64_t> wanted(ids.begin(), ids.end());
  std::map<Key, CopiesSeen> seen;
  // Per stream, the segments that hold a record of a wanted element.
  std::vector<std::set<std::pair<std::uint32_t, std::uint32_t>>> segments(locations.streams.size());
  for (const RecordLocation& r : locations.records) {
    if (!wanted.contains(r.id)) continue;
    ++seen[{r.id, r.frame_kind}].listed;
    segments[r.stream].emplace(r.first_frame, r.frames);
  }
  for (std::size_t s = 0; s < locations.streams.size(); ++s) {
    if (segments[s].empty()) continue;
    const LocatedStream& stream = locations.streams[s];
    auto payload = file.read_stream_payload(stream.name, file.limits().max_stream_bytes);
    if (!payload) continue;  // its copies are never read: unproven
    for (const auto& [first, count] : segments[s]) {
      const auto joined = joined_segment(file, *payload, stream, first, count);
      if (!joined || first >= stream.frames.size()) continue;
      const std::uint32_t kind = stream.frames[first].frame_kind;
      const bool plain = kind == kPlainFrameKind;
      const auto spans = plain ? scan_plain_records(*joined, locations.id_width)
                               : scan_tagged_records(*joined, locations.id_width);
      for (const RecordSpan& span : spans) {
        if (!wanted.contains(span.id)) continue;
        // As the locations list them: a tagged record whose check word fails is no record.
        if (!plain && !record_checksum_matches(*joined, span)) continue;
        const auto it = seen.find({span.id, kind});
        if (it == seen.end()) continue;
        const auto body = std::span<const std::uint8_t>(*joined).subspan(
            span.offset, span.clamped_end(joined->size()) - span.offset);
        CopiesSeen& copies = it->second;
        if (copies.read++ == 0)
          copies.first.assign(body.begin(), body.end());
        else if (!std::ranges::equal(body, copies.first))
          copies.differ = true;
      }
    }
  }
  std::unordered_set<std::uint64_t> out(wanted);
  for (const auto& [key, copies] : seen)
    if (copies.differ || copies.read != copies.listed) out.erase(key.first);
  return out;
}

}  // namespace quelmar
