#include "quelmar/native_dimensions/dimension_calibration.hpp"

#include <fmt/format.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/journal/stored_element_records.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {

std::span<const DimensionCalibration> shipped_dimension_calibrations() { return {}; }

const DimensionPrototype* dimension_prototype_for(std::span<const DimensionCalibration> table,
                                                  std::uint32_t release) {
  for (const DimensionCalibration& entry : table)
    if (entry.release == release) return &entry.prototype;
  return nullptr;
}

RvtResult<DimensionPrototype> lift_dimension_prototype(const RvtFile& source, std::int64_t id) {
  auto classes = class_table(source);
  if (!classes) return fail(classes.error());
  auto stored = stored_element_records(source, id);
  if (!stored) return fail(stored.error());
  const auto not_one = RvtError::malformed(
      fmt::format("element {} is not a linear dimension with three records", id));
  std::vector<std::vector<std::uint8_t>> bodies;
  for (const std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
    const auto found = stored->find(kind);
    if (found == stored->end() || found->second.body.size() < 2) return fail(not_one);
    bodies.push_back(found->second.body);
  }
  const std::vector<std::uint8_t>& element = bodies[1];
  const auto tag = static_cast<std::uint16_t>(element[0] | element[1] << 8);
  if ((*classes)->tag_of("LinearDimString") != tag) return fail(not_one);
  const DecodedRecord record = decode_record(**classes, {}, element, 2, tag, kElementRootIndex);
  if (!record.complete()) return fail(not_one);
  DimensionPrototype out;
  out.records = pack_dimension_records(bodies);
  out.witness_targets = record.field_pointer_targets(0, "m_witnessRefs").size();
  return out;
}

}  // namespace quelmar
