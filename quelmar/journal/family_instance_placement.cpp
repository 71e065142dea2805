/*
 * Places a copy of an existing family instance by committing record edits and then checking the
 * written bytes. The requested shift and turn become one move, which feeds both the edits and the
 * matrix expected afterwards. Checks on the input, the prototype and its movability come before
 * the commit, and the prototype's reading taken then is the baseline for the later comparison.
 * After the commit the new bytes are opened as a file, the new id is looked up and its type and
 * transform are compared with the wanted ones. Errors travel as results, so a caller gets a placed
 * instance only when that comparison finds no difference.
 */
#include "quelmar/journal/family_instance_placement.hpp"

#include <cmath>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/direct_shape/move.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_fetchers.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/copy_edit.hpp"
#include "quelmar/writeback/instance_record_values.hpp"

namespace quelmar {
namespace {

// A NaN turn compares unequal to 0, so without this check it would reach the rotation in move_of.
bool finite(const FamilyInstancePlacement& p) {
  return std::isfinite(p.offset[0]) && std::isfinite(p.offset[1]) && std::isfinite(p.offset[2]) &&
         std::isfinite(p.turn);
}

InstanceMove move_of(const FamilyInstancePlacement& p) {
  InstanceMove move;
  // Without a pivot each record turns about the instance's own origin; the
  // turn and the shift then commute, so the copy turns about its new origin.
  if (p.turn != 0) move.matrix = vertical_rotation(p.turn);
  move.translation = p.offset;
  return move;
}

// The lookup has two layers: an outer error when the search fails, and an empty inner value when
// it finds no record. The second becomes a refusal naming the id.
RvtResult<DecodedRecord> element_record(const RvtFile& file, const ClassTable& classes,
                                        std::int64_t id) {
  auto found = find_element_record(file, classes, id);
  if (!found) return fail(found.error());
  if (!*found) return fail(RvtError::refused(fmt::format("element {} has no element record", id)));
  return std::move(**found);
}

RvtResult<FamilyInstanceReading> reading_of(const DecodedRecord& record, std::int64_t id) {
  // The pointer targets are indexes into the record's own objects. The first one is used, and an
  // index past the end is refused like a missing one.
  const auto info = record.field_pointer_targets(0, "m_pInstanceInfo");
  if (info.empty() || info.front() >= record.objects.size())
    return fail(RvtError::refused(fmt::format("element {} is not a family instance", id)));
  const Object& object = record.objects[info.front()].object;
  auto transform = read_instance_transform(object.fields);
  if (!transform) return fail(RvtError::malformed(std::move(transform.error())));
  const auto type = field_element_id(object, "m_symbolId");
  if (!type) return fail(RvtError::refused(fmt::format("element {} is not a family instance", id)));
  return FamilyInstanceReading{id, *type, *transform};
}

RvtError not_read(std::string_view what) {
  return RvtError::verification_failed(fmt::format("placed instance does not read back: {}", what));
}

}  // namespace

// The move edits are first built against the prototype's records, then turned into copy edits
// carrying the new id.
std::vector<RecordEdit> family_instance_placement_edits(const FamilyInstancePlacement& placement,
                                                        std::int64_t new_id) {
  const auto source = static_cast<std::uint64_t>(placement.prototype);
  const std::string label =
      fmt::format("place instance of element {} as {}", placement.prototype, new_id);
  return copy_edits_from_move_edits(
      element_copy_move_record_edits(source, new_id, label, move_of(placement)), new_id,
      placement.prototype);
}

RvtResult<FamilyInstanceReading> read_family_instance(const RvtFile& file, std::int64_t id) {
  auto classes = class_table(file);
  if (!classes) return fail(classes.error());
  auto record = element_record(file, **classes, id);
  if (!record) return fail(record.error());
  return reading_of(*record, id);
}

// Stops at the first difference, in the order type, orientation, origin. The ids are not compared.
std::string placement_difference(const FamilyInstanceReading& read,
                                 const FamilyInstanceReading& wanted) {
  if (read.type_id != wanted.type_id)
    return fmt::format("type {} instead of {}", read.type_id, wanted.type_id);
  // The negated <= makes a NaN count as a difference, which a plain > would let through. With a
  // tolerance of 1e-9, entries 5e-10 apart agree and entries 2e-9 apart do not.
  for (std::size_t k = 0; k < 9; ++k)
    if (!(std::abs(read.transform.matrix[k] - wanted.transform.matrix[k]) <= kPlacementTolerance))
      return "orientation";
  for (std::size_t k = 0; k < 3; ++k)
    if (!(std::abs(read.transform.origin[k] - wanted.transform.origin[k]) <= kPlacementTolerance))
      return "origin";
  return {};
}

RvtResult<FamilyInstanceReading> read_back_placed_instance(
    CommitReport& report, std::int64_t id,
    const std::function<RvtResult<FamilyInstanceReading>(const RvtFile&)>& read) {
  // The report gives up its bytes here, so report.bytes must not be used until they are put back
  // below.
  SharedBytes shared(std::move(report.bytes));
  // The lambda keeps every early return inside it, so the bytes are handed back on failure too,
  // and the opened file is destroyed before they are taken.
  RvtResult<FamilyInstanceReading> out = [&]() -> RvtResult<FamilyInstanceReading> {
    auto written = RvtFile::open(shared);
    if (!written) return fail(not_read(written.error().display()));
    auto ids = element_id_set(*written);
    if (!ids) return fail(not_read(ids.error().display()));
    if (!(*ids)->contains(id))
      return fail(not_read(fmt::format("the element table does not list {}", id)));
    auto placed = read(*written);
    // Passed on unwrapped, since wrapping would repeat the "does not read back" prefix.
    if (!placed && placed.error().reason() == RvtErrorReason::VerificationFailed) return placed;
    if (!placed) return fail(not_read(placed.error().display()));
    return placed;
  }();
  // A failure to get the bytes back replaces whatever the reading found.
  auto bytes = shared.take_or_copy();
  if (!bytes) return fail(bytes.error());
  report.bytes = std::move(*bytes);
  return out;
}

RvtResult<PlacedFamilyInstance> place_family_instance(const RvtFile& file,
                                                      const FamilyInstancePlacement& placement) {
  if (!finite(placement)) return fail(RvtError::refused("placement is not finite"));
  auto ids = element_id_set(file);
  if (!ids) return fail(ids.error());
  if (!(*ids)->contains(placement.prototype))
    return fail(
        RvtError::refused(fmt::format("prototype {} is not a model element", placement.prototype)));
  auto classes = class_table(file);
  if (!classes) return fail(classes.error());
  auto record = element_record(file, **classes, placement.prototype);
  if (!record) return fail(record.error());
  // The guard the commit's element pass runs, asked first for a clear
  // refusal of a prototype whose position Revit derives.
  if (auto movable = check_instance_movable(**classes, *record); !movable)
    return fail(RvtError::not_supported(std::move(movable.error())));
  // Read before the commit, so an element that is no family instance is refused with nothing
  // written.
  auto prototype = reading_of(*record, placement.prototype);
  if (!prototype) return fail(prototype.error());
  auto new_id = next_free_element_id(file);
  if (!new_id) return fail(new_id.error());

  CommitRequest request;
  request.edits = family_instance_placement_edits(placement, *new_id);
  auto report = commit_record_edits(file, std::move(request));
  if (!report) return fail(report.error());
  if (!report->rejected.empty())
    return fail(RvtError::not_supported(report->rejected.front().second));
  // Without a rejection an empty applied list still means that no copy exists to read back.
  if (report->applied.empty())
    return fail(
        RvtError::verification_failed("placed instance does not read back: nothing written"));

  auto placed = read_back_placed_instance(*report, *new_id, [&](const RvtFile& written) {
    return read_family_instance(written, *new_id);
  });
  if (!placed) return fail(placed.error());
  FamilyInstanceReading wanted{*new_id, prototype->type_id, prototype->transform};
  // The turn is about the instance's own origin, so it changes the matrix alone and the origin
  // takes just the offset. A prototype at (10, 4, 0) with offset (3.5, -2.25, 0) is expected at
  // (13.5, 1.75, 0) whatever the turn.
  wanted.transform.matrix = compose_rotation(move_of(placement).matrix, wanted.transform.matrix);
  for (std::size_t k = 0; k < 3; ++k) wanted.transform.origin[k] += placement.offset[k];
  if (const std::string what = placement_difference(*placed, wanted); !what.empty())
    return fail(not_read(what));
  return PlacedFamilyInstance{std::move(*report), std::move(*placed)};
}

}  // namespace quelmar
