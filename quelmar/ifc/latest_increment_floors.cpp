/*
 * Picks out the floors last changed by the newest appended partition and returns their ids with
 * that partition's name as a record filter. The partition is inflated once, then its frames are
 * walked by kind: the element pass collects candidate ids, and the plain and graphics passes check
 * that each has its companion records. An id with a repeated or wrongly tagged record is dropped,
 * and when no id is left there is no filter at all.
 */
#include "quelmar/ifc/latest_increment_floors.hpp"

#include <unordered_map>

#include "quelmar/base/endian.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/inflated_partition.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/project_info/document_globals.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {
namespace {

constexpr std::uint8_t kFloorSeen = 1, kHeaderSeen = 2, kGraphicsSeen = 4;
// Files that append partitions hold 32-bit element ids.
constexpr unsigned kIdWidth = 4;

// The tag is the record's first two bytes, little-endian, or 0 if they don't fit. Offsets count
// from the start of `payload`, so it must be the same run the record was scanned from.
std::uint16_t class_tag_of(std::span<const std::uint8_t> payload, const RecordSpan& r) {
  return r.len >= 2 && r.offset + 2 <= payload.size() ? load_u16le(payload.data() + r.offset) : 0;
}

}  // namespace

std::unordered_set<std::int64_t> clean_latest_floors(
    std::span<const std::uint8_t> bytes, std::span<const FrameSpan> spans,
    const std::unordered_map<std::int64_t, std::int64_t>& last_modified, std::int64_t after,
    std::int64_t up_to, const LatestFloorClasses& tags) {
  // Records of one kind over the joined runs of that kind.
  const auto for_each_record = [&](std::uint32_t kind, const auto& visit) {
    std::uint64_t start = 0, end = 0;
    const auto flush = [&] {
      if (end <= start) return;
      const auto run = bytes.subspan(start, end - start);
      const auto records = kind == kPlainFrameKind ? scan_plain_records(run, kIdWidth)
                                                   : scan_tagged_records(run, kIdWidth);
      for (const RecordSpan& r : records) visit(r, class_tag_of(run, r));
    };
    for (const FrameSpan& f : spans) {
      if (f.frame_kind != kind || f.offset > bytes.size() || f.length > bytes.size() - f.offset)
        continue;
      // Frames that touch are scanned as one run, so a record may cross from one into the next.
      // Frames at 0 (length 100), 100 (50) and 200 (30) give the runs 0 to 150 and 200 to 230.
      if (f.offset != end) {
        flush();
        start = f.offset;
      }
      end = f.offset + f.length;
    }
    flush();
  };

  std::unordered_map<std::int64_t, std::uint8_t> bits;
  std::unordered_set<std::int64_t> irregular;
  for_each_record(kElementFrameKind, [&](const RecordSpan& r, std::uint16_t tag) {
    if (tag != tags.floor) return;
    const auto id = static_cast<std::int64_t>(r.id);
    const auto modified = last_modified.find(id);
    // The window is open below and closed above: with `after` 10 and `up_to` 12, ids modified at
    // 11 or 12 stay.
    if (modified == last_modified.end() || modified->second <= after || modified->second > up_to)
      return;
    if (!bits.emplace(id, kFloorSeen).second) irregular.insert(id);
  });
  // Needs `bits` filled by the element pass, since ids not found there are ignored. Irregular ids
  // are kept apart because their bits may still add up to a full set.
  const auto mark = [&](std::uint32_t kind, std::uint16_t want_tag, std::uint8_t bit) {
    for_each_record(kind, [&](const RecordSpan& r, std::uint16_t tag) {
      const auto found = bits.find(static_cast<std::int64_t>(r.id));
      if (found == bits.end()) return;
      if ((found->second & bit) || tag != want_tag) irregular.insert(found->first);
      found->second |= bit;
    });
  };
  if (!bits.empty()) {
    mark(kPlainFrameKind, tags.header, kHeaderSeen);
    mark(kGraphicsFrameKind, tags.graphics, kGraphicsSeen);
  }
  std::unordered_set<std::int64_t> out;
  // Only 1 + 2 + 4 = 7 passes; a floor lacking its header or graphics record stays out.
  for (const auto& [id, seen] : bits)
    if (seen == (kFloorSeen | kHeaderSeen | kGraphicsSeen) && !irregular.contains(id))
      out.insert(id);
  return out;
}

std::optional<RecordFilter> find_latest_increment_floors(const RvtFile& file,
                                                         const ClassTable& classes,
                                                         std::span<const std::string> partitions) {
  for (const std::string& p : partitions)
    if (file.stream_size(p).value_or(0) > file.limits().max_stream_bytes) return std::nullopt;
  const auto delta = appended_partition_delta(file, classes, partitions);
  if (!delta) return std::nullopt;
  const auto floor_tag = classes.tag_of("Floor");
  const auto header_tag = classes.tag_of("ElementHeader");
  const auto graphics_tag = classes.tag_of("GElement");
  if (!floor_tag || !header_tag || !graphics_tag) return std::nullopt;
  auto payload = file.read_stream_payload(delta->partition, file.limits().max_stream_bytes);
  if (!payload) return std::nullopt;
  const InflatedPartition inflated = inflate_partition(*payload, file.limits().max_buffer_bytes);
  RecordFilter out{delta->partition,
                   clean_latest_floors(inflated.payload, inflated.spans, delta->last_modified,
                                       delta->greatest_before, delta->greatest_after,
                                       {*floor_tag, *header_tag, *graphics_tag})};
  if (out.ids.empty()) return std::nullopt;
  return out;
}

}  // namespace quelmar
