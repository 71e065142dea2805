#include "quelmar/element_index/element_record_classes.hpp"

#include <vector>

#include "quelmar/base/endian.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/located_record.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/partitions/frame_layout.hpp"

namespace quelmar {

RvtResult<std::map<std::int64_t, std::uint16_t>> element_record_classes(
    const RvtFile& file, std::span<const std::int64_t> ids) {
  std::map<std::int64_t, std::uint16_t> out;
  if (ids.empty()) return out;
  auto found = record_locations(file);
  if (!found) return fail(found.error());
  const RecordLocations& locations = **found;
  // The first copy of each id, then the ids by the stream that holds it:
  // a stream's payload is read once however many of them it holds.
  std::vector<std::vector<const RecordLocation*>> by_stream(locations.streams.size());
  for (const std::int64_t id : ids) {
    if (id < 0) continue;
    const auto copies = locations.find(static_cast<std::uint64_t>(id), kElementFrameKind);
    if (!copies.empty()) by_stream[copies.front().stream].push_back(&copies.front());
  }
  for (std::size_t s = 0; s < by_stream.size(); ++s) {
    if (by_stream[s].empty()) continue;
    // Bounded as the scan that found the locations bounds it: a large
    // project's partition is longer than the readers' usual stream limit,
    // and the scan has read it whole already.
    auto payload = file.read_stream_payload(locations.streams[s].name, file.bytes().size());
    if (!payload) return fail(payload.error());
    for (const RecordLocation* at : by_stream[s]) {
      auto body = located_record_body(file, *payload, locations, *at);
      if (!body) return fail(body.error());
      // A body too short to name its class was not listed by the scan.
      if (body->size() >= 2)
        out.emplace(static_cast<std::int64_t>(at->id), load_u16le(body->data()));
    }
  }
  return out;
}

}  // namespace quelmar
