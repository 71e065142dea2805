/*
 * Checks on decoded records that a door belongs to a wall, and that two states of the door differ
 * only by a slide along that wall. require_door_hosted_by_wall tests the link between the two
 * elements from both sides within one record map. check_placement_translation measures the slide
 * on the source wall's line and then holds the door's origins and bounds to that same shift. Both
 * fetch their records through record_of, which refuses a missing one, and neither calls the other.
 */
#include "quelmar/native_openings/door_placement.hpp"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/partitions/frame_layout.hpp"

namespace quelmar {
namespace {

RvtError refused(std::string_view text) { return RvtError::malformed(std::string(text)); }

// The pointer refers into the map, so the map must outlive it unchanged. A record without a root
// is treated as missing, which lets callers dereference root() without testing it.
RvtResult<const DecodedRecord*> record_of(const NativeRecordMap& records, std::int64_t id,
                                          std::uint32_t kind) {
  const auto found = records.find({id, kind});
  if (found == records.end() || !found->second.root())
    return fail(RvtError::malformed(fmt::format("native record ({}, {}) is missing", kind, id)));
  return &found->second;
}

bool named(const ClassTable& classes, std::uint16_t tag, std::string_view name) {
  const ClassDef* c = classes.class_def(tag);
  return c && c->name == name;
}

// A match anywhere in the ancestry is enough, so classes derived from VWall at any depth are
// accepted.
bool descends_from_wall(const ClassTable& classes, std::uint16_t tag) {
  for (const std::uint16_t base : classes.ancestry(tag))
    if (named(classes, base, "VWall")) return true;
  return false;
}

// The one cut the wall record holds, of the door, having cut something.
bool single_cut_of(const ClassTable& classes, const DecodedRecord& wall, std::int64_t door_id) {
  const Object* cut = nullptr;
  for (const ObjectEntry& entry : wall.objects) {
    if (!named(classes, entry.object.tag, "WallCutoutGStep")) continue;
    // A second cut ends the search before its door is looked at, so a wall with two openings is
    // refused even if one of them is this door's.
    if (cut) return false;
    cut = &entry.object;
  }
  if (!cut || field_element_id(*cut, "m_instId") != door_id) return false;
  const ArchiveValue* cut_something = cut->field("m_bCutSomething");
  return cut_something && cut_something->eq(av::Int{1});
}

// The tolerance itself still counts as near, and a NaN on either side never does.
bool near(double a, double b) { return std::abs(a - b) <= kOpeningPlacementToleranceFt; }

}  // namespace

RvtResult<void> require_door_hosted_by_wall(const ClassTable& classes, std::int64_t wall_id,
                                            std::int64_t door_id, const NativeRecordMap& source) {
  auto door_header = record_of(source, door_id, kPlainFrameKind);
  if (!door_header) return fail(door_header.error());
  auto wall_header = record_of(source, wall_id, kPlainFrameKind);
  if (!wall_header) return fail(wall_header.error());
  auto wall = record_of(source, wall_id, kElementFrameKind);
  if (!wall) return fail(wall.error());
  auto door = record_of(source, door_id, kElementFrameKind);
  if (!door) return fail(door.error());
  const Object& door_root = *(*door)->root();
  const auto spec = (*door)->single_field_pointer_target(0, "m_oFamInstSpec");
  // The link has to hold both ways: the door names the wall in m_hostId, and the wall's cut names
  // the door in m_instId. The test of spec must stay ahead of the line that uses it as an index.
  const bool hosted = record_category_id(**door_header) == kDoorsCategory &&
                      record_category_id(**wall_header) == kWallsCategory &&
                      named(classes, door_root.tag, "FamilyInstance") &&
                      descends_from_wall(classes, (*wall)->root()->tag) &&
                      field_element_id(door_root, "m_hostId") == wall_id && spec &&
                      named(classes, (*door)->objects[*spec].object.tag, "FamInstDoor") &&
                      single_cut_of(classes, **wall, door_id);
  if (!hosted) return fail(refused("expected a native door and its single reciprocal wall cut"));
  return {};
}

RvtResult<PlacementTranslation> check_placement_translation(const ClassTable& classes,
                                                            std::int64_t wall_id,
                                                            std::int64_t door_id,
                                                            const NativeRecordMap& source,
                                                            const NativeRecordMap& donor) {
  auto wall = record_of(source, wall_id, kElementFrameKind);
  if (!wall) return fail(wall.error());
  auto line = wall_line_of(classes, **wall);
  if (!line) return fail(line.error());
  auto before = record_of(source, door_id, kElementFrameKind);
  if (!before) return fail(before.error());
  auto after = record_of(donor, door_id, kElementFrameKind);
  if (!after) return fail(after.error());
  // Both positions are measured on the source wall's line; the donor's wall is never read.
  auto a = opening_position_on_wall(*line, **before);
  if (!a) return fail(a.error());
  auto b = opening_position_on_wall(*line, **after);
  if (!b) return fail(b.error());
  const Xyz& d = line->direction;
  // Signed, so a slide towards the line's start is negative.
  const double delta = b->host_param - a->host_param;
  // A move smaller than the tolerance is refused, as there would be no slide to speak of. The
  // direction must be level and of unit length, or d * delta would not be the displacement
  // compared below.
  bool translated = std::abs(delta) >= kOpeningPlacementToleranceFt &&
                    std::abs(d[2]) <= kOpeningPlacementToleranceFt &&
                    near(std::sqrt(d[0] * d[0] + d[1] * d[1]), 1);
  // With direction (0.6, 0.8, 0) and parameters 10 and 15, delta is 5 and both origins must have
  // moved by (3, 4, 0).
  for (std::size_t c = 0; c < 3; ++c)
    translated = translated && near(b->origin[c] - a->origin[c], d[c] * delta) &&
                 near(b->transform_origin[c] - a->transform_origin[c], d[c] * delta);
  if (!translated)
    return fail(refused("native opening positions differ by more than translation along the host"));
  // The element record was compared above; the header and graphics records carry bounds of their
  // own, which must have moved with it.
  for (const std::uint32_t kind : {kPlainFrameKind, kGraphicsFrameKind}) {
    auto source_record = record_of(source, door_id, kind);
    if (!source_record) return fail(source_record.error());
    auto donor_record = record_of(donor, door_id, kind);
    if (!donor_record) return fail(donor_record.error());
    auto from = opening_record_bounds(**source_record, kind);
    if (!from) return fail(from.error());
    auto to = opening_record_bounds(**donor_record, kind);
    if (!to) return fail(to.error());
    // The six bounds are two xyz triples, and i % 3 picks the axis: index 4 is a y value, so in
    // the example above it must move by 4.
    for (std::size_t i = 0; i < 6; ++i)
      if (!near((*to)[i] - (*from)[i], d[i % 3] * delta))
        return fail(refused("native opening bounds do not follow the placement"));
  }
  return PlacementTranslation{line->start, a->host_param, b->host_param};
}

}  // namespace quelmar
