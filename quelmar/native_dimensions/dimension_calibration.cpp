/*
 * Lifts one stored linear dimension of a source project into a prototype, and finds the prototype
 * for a release in a table of such entries. The plain lift gathers the element's three stored
 * records and asks only that the element record decodes whole as a LinearDimString. The
 * calibration lift runs it first, then decodes the packed element body again to check ownership,
 * placement and shape. It ends with a trial instantiation, so an entry is returned only when the
 * prototype has taken the edits of a new dimension.
 */
#include "quelmar/native_dimensions/dimension_calibration.hpp"

#include <fmt/format.h>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/journal/stored_element_records.hpp"
#include "quelmar/native_dimensions/dimension_context.hpp"
#include "quelmar/native_dimensions/dimension_records.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {

// The first entry of the release wins. The pointer leads into the caller's table, so it is valid
// only as long as that table's storage.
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
  // This order fixes the indices of the bodies: 0 plain, 1 element, 2 graphics. Index 1 is read as
  // the element record both here and in the calibration lift.
  for (const std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
    const auto found = stored->find(kind);
    // Each body must hold at least the two bytes of its class tag; the element's are read
    // unchecked below.
    if (found == stored->end() || found->second.body.size() < 2) return fail(not_one);
    bodies.push_back(found->second.body);
  }
  const std::vector<std::uint8_t>& element = bodies[1];
  // The tag is stored low byte first: bytes 0x34 0x12 give 0x1234.
  const auto tag = static_cast<std::uint16_t>(element[0] | element[1] << 8);
  // In a source whose class table lacks the class, the lookup is empty and equals no tag, so the
  // element is refused here too.
  if ((*classes)->tag_of("LinearDimString") != tag) return fail(not_one);
  const DecodedRecord record = decode_record(**classes, {}, element, 2, tag, kElementRootIndex);
  if (!record.complete()) return fail(not_one);
  DimensionPrototype out;
  out.records = pack_dimension_records(bodies);
  out.witness_targets = record.field_pointer_targets(0, "m_witnessRefs").size();
  return out;
}

RvtResult<DimensionCalibration> lift_dimension_calibration(const RvtFile& source, std::int64_t id,
                                                           std::string source_name,
                                                           std::string licence) {
  auto info = basic_file_info(source);
  if (!info) return fail(info.error());
  if (info->version != 2023 && info->version != 2026)
    return fail(RvtError::malformed(
        fmt::format("a Revit {} project is no dimension calibration source", info->version)));
  auto prototype = lift_dimension_prototype(source, id);
  if (!prototype) return fail(prototype.error());
  auto classes = class_table(source);
  if (!classes) return fail(classes.error());
  const auto bodies = dimension_record_bodies(prototype->records);
  if (!bodies)
    return fail(RvtError::malformed(
        fmt::format("element {} is not a linear dimension with three records", id)));
  const std::span<const std::uint8_t> body = (*bodies)[1];
  const auto tag = static_cast<std::uint16_t>(body[0] | body[1] << 8);
  const DecodedRecord record = decode_record(**classes, {}, body, 2, tag, kElementRootIndex);
  if (!record.complete())
    return fail(RvtError::malformed(
        fmt::format("element {} is not a linear dimension with three records", id)));
  const Object& root = *record.root();
  // A record without this field is refused as well, since an empty value differs from -1.
  if (field_element_id(root, "m_famId") != -1)
    return fail(RvtError::malformed(fmt::format("element {} is a family's dimension", id)));
  auto context = read_dimension_context(source);
  if (!context) return fail(context.error());
  const auto view = field_element_id(root, "m_ownerDBViewId");
  if (!view || !context->plan_levels.contains(*view))
    return fail(RvtError::malformed(fmt::format("element {} is not placed in a floor plan", id)));
  const auto shape = read_grid_dimension_record(**classes, record, id, *view);
  if (!read_supported_dimension_value(**classes, record) || !shape ||
      shape->witness_ids.size() != 2)
    return fail(RvtError::malformed(
        fmt::format("element {} is not a plain dimension of two witnesses", id)));
  // A trial dimension on its own witnesses: the prototype must take the
  // edits every new dimension makes.
  GridDimensionGeometry trial;
  // Each grid collapses to its witness's reference point, since the trial needs coordinates to
  // write but no real grid extents.
  trial.grid_a_start = trial.grid_a_end = trial.witness_a = shape->ref_points[0];
  trial.grid_b_start = trial.grid_b_end = trial.witness_b = shape->ref_points[1];
  trial.line_origin = trial.segment_origin = shape->line_origin;
  trial.direction = shape->line_direction;
  // The value need not match the distance between the points, because the instantiated bodies are
  // dropped and only success or refusal counts.
  trial.value = 1;
  if (context->units_ids.size() != 1)
    return fail(
        RvtError::malformed("cannot resolve the project's native units record for dimensions"));
  // The source element's own id stands in for the id of a new dimension.
  const DimensionParents parents{shape->witness_ids[0], shape->witness_ids[1],      id, *view,
                                 shape->style_id,       *context->units_ids.begin()};
  if (auto made = instantiate_dimension_prototype(**classes, *prototype, parents, trial); !made)
    return fail(made.error());
  return DimensionCalibration{info->version, std::move(source_name), std::move(licence), id,
                              std::move(*prototype)};
}

}  // namespace quelmar
