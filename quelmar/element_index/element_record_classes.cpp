#include "quelmar/element_index/element_record_classes.hpp"

#include "quelmar/base/endian.hpp"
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
  for (const std::int64_t id : ids) {
    if (id < 0 || out.contains(id)) continue;
    // The first copy, as the open's scan takes it.
    const auto copies = locations.find(static_cast<std::uint64_t>(id), kElementFrameKind);
    if (copies.empty()) continue;
    auto body = located_record_body(file, locations, copies.front());
    if (!body) return fail(body.error());
    // A body too short to name its class was not listed by the scan.
    if (body->size() >= 2) out.emplace(id, load_u16le(body->data()));
  }
  return out;
}

}  // namespace quelmar
