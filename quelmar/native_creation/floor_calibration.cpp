/*
 * Turns one floor of an open project into a calibration entry: its stored records, plus measures
 * worked out from its profile. The release gate runs first, then the profile reader, then the
 * tests on outline and element order, so an unfit floor is refused before its records are copied.
 * The sorted element list built for the order test also sets the order in which the records are
 * lifted.
 */
#include "quelmar/native_creation/floor_calibration.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quelmar/native_creation/calibration_source.hpp"
#include "quelmar/native_floors/floor_offset.hpp"
#include "quelmar/native_floors/floor_profile.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

// Revit stores a drawn rectangle's corners to the last bits of the
// coordinates it was typed in, not exactly; a side off its axis by more
// than this is a turned or skewed outline.
constexpr double kAxisTolerance = 1e-9;

// The modulo joins the last corner to the first, so a loop that repeats its start as a fifth point
// is refused. A side must lie along exactly one axis: from (0, 0) to (20, 0) along_x is true and
// along_y false.
bool axis_aligned_rectangle(const std::vector<std::array<double, 2>>& loop) {
  if (loop.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& a = loop[i];
    const auto& b = loop[(i + 1) % 4];
    const bool along_x = std::fabs(a[1] - b[1]) <= kAxisTolerance;
    const bool along_y = std::fabs(a[0] - b[0]) <= kAxisTolerance;
    if (along_x == along_y) return false;  // off both axes, or of no length
  }
  return true;
}

}  // namespace

RvtResult<FloorCalibration> lift_floor_calibration(const RvtFile& source, std::int64_t id,
                                                   std::string source_name, std::string licence) {
  if (auto gate = require_calibration_source(source, "floor"); !gate) return fail(gate.error());
  auto classes = class_table(source);
  if (!classes) return fail(classes.error());
  const NativeRecordLookup lookup(source, **classes);
  auto read = read_native_floor_profile(lookup, id);
  if (!read) return fail(read.error());
  const FloorProfile& profile = read->profile;
  if (profile.loops.size() != 1 || !axis_aligned_rectangle(profile.loops[0]))
    return fail(
        RvtError::malformed(fmt::format("element {} is not one axis-aligned rectangle", id)));
  auto sketch_ids = collect_floor_sketch_dependencies(**classes, read->sketch, read->floor,
                                                      profile.sketch_id, profile.sketch_plane_id);
  if (!sketch_ids) return fail(element_error(id, "floor sketch dependencies are unresolved"));
  std::vector<std::int64_t> members = *sketch_ids;
  members.push_back(id);
  std::ranges::sort(members);
  // With id 102 the run must be 100 to 107: sketch plane 100, sketch 101, floor 102, then the
  // other five. A duplicate id breaks the run even when the count is eight.
  const std::int64_t first = id - 2;
  bool consecutive = members.size() == kFloorPrototypeElements;
  for (std::size_t k = 0; consecutive && k < members.size(); ++k)
    consecutive = members[k] == first + static_cast<std::int64_t>(k);
  if (!consecutive || profile.sketch_plane_id != first || profile.sketch_id != first + 1)
    return fail(RvtError::malformed(fmt::format(
        "element {} and its sketch are not the eight consecutive elements of a floor prototype "
        "(sketch plane {}, sketch {}, elements {})",
        id, profile.sketch_plane_id, profile.sketch_id, fmt::join(members, " "))));

  FloorCalibration out;
  out.source = std::move(source_name);
  out.licence = std::move(licence);
  out.floor_type_id = profile.floor_type_id;
  out.level_id = profile.level_id;
  // With top 10.5, bottom 9.5 and height offset 0.5, the level lies at 10 and the thickness is 1.
  out.level_elevation = profile.top - profile.height_offset;
  out.thickness = profile.top - profile.bottom;
  out.first_element = first;
  // The loop may start at any corner and run either way, so the box grows from the first point:
  // (20, 10), (0, 10), (0, 0), (20, 0) gives {0, 0, 20, 10}.
  double x0 = profile.loops[0][0][0], y0 = profile.loops[0][0][1], x1 = x0, y1 = y0;
  for (const auto& p : profile.loops[0]) {
    x0 = std::min(x0, p[0]), y0 = std::min(y0, p[1]);
    x1 = std::max(x1, p[0]), y1 = std::max(y1, p[1]);
  }
  out.rectangle = {x0, y0, x1, y1};
  // lift_prototype keeps this order, so the type's digest comes before the level's.
  const std::int64_t definitions[] = {out.floor_type_id, out.level_id};
  auto lifted = lift_prototype(lookup, members, definitions, id, "floor");
  if (!lifted) return fail(lifted.error());
  out.prototype = std::move(*lifted);
  return out;
}

}  // namespace quelmar
