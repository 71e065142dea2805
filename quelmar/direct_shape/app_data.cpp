/*
 * Writes the application data text of a DirectShape, computes the topology checksum, finds the
 * geometry element in a decoded record, and moves an arc wall's text to a new element id. Problems
 * come back as an error or an empty optional.
 */
#include "quelmar/direct_shape/app_data.hpp"

#include <vector>

#include <fmt/format.h>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"
#include "quelmar/grep_mesh/geometry_fields.hpp"

namespace quelmar {

// The id follows the prefix directly: id 42 and checksum 0x1f give the prefix, then "42:0000001f:"
// and the payload. The payload comes last, so colons inside it do not disturb the fields before
// it.
RvtResult<std::string> format_direct_shape_app_data(std::int64_t element_id, std::uint32_t checksum,
                                                    std::string_view payload) {
  if (payload.empty() || payload.size() > kMaxShapePayloadBytes ||
      payload.find('\0') != std::string_view::npos)
    return fail(RvtError::malformed("invalid DirectShape application data length or content"));
  return fmt::format("{}{}:{:08x}:{}", kDirectShapeDataPrefix, element_id, checksum, payload);
}

RvtResult<std::uint32_t> topology_checksum(std::span<const ArchiveValue> topologies) {
  std::vector<const Object*> objects;
  objects.reserve(topologies.size());
  for (const ArchiveValue& value : topologies) {
    const auto* object = value.get_if<av::Obj>();
    // A value that is not an object goes in as a null pointer, which keeps one entry per topology.
    objects.push_back(object);
  }
  const auto summary = topology_summary(objects);
  if (!summary)
    return fail(RvtError::malformed("invalid DirectShape topology for application data"));
  return summary->checksum;
}

std::optional<std::uint64_t> direct_shape_geometry_element(const DecodedRecord& record) {
  if (!record.root()) return std::nullopt;
  const auto cell = first_pointer_target(record, 0, "m_oGeometryData");
  return cell ? first_pointer_target(record, *cell, "m_oGElement") : std::nullopt;
}

std::optional<std::uint64_t> rekey_arc_wall_app_data(DecodedRecord& record, std::int64_t new_id) {
  auto arc = read_direct_shape_arc_wall(record);
  if (!arc) return std::nullopt;
  const auto data = read_direct_shape_app_data(record);
  if (!data) return std::nullopt;
  // Given ":0000001f:data", this leaves "0000001f:data", and the text before the next colon is
  // carried over unchanged as the checksum. The view points into data, which must outlive it.
  const std::string_view rest = std::string_view(data->rest).substr(1);
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // The key inside the payload and the id in front of it must change together.
  arc->second.ifc_key = new_id;
  const std::string text = fmt::format("{}{}:{}:{}", kDirectShapeDataPrefix, new_id,
                                       rest.substr(0, colon), write_arc_wall_data(arc->second));
  // The record is written only once this last lookup succeeds.
  ArchiveValue* slot = record.objects[arc->first].object.field("m_appDataGUID");
  if (!slot) return std::nullopt;
  *slot = ArchiveValue(av::Str{text});
  return arc->first;
}

}  // namespace quelmar
