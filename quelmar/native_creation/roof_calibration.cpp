/*
 * Builds a calibration entry from one footprint roof. After the release gate, the roof reader
 * supplies both the measures and the set of element ids; that set must be an unbroken run before
 * the class table is loaded and the stored records are copied.
 */
#include "quelmar/native_creation/roof_calibration.hpp"

#include <fmt/format.h>

#include "quelmar/native_creation/calibration_source.hpp"
#include "quelmar/native_roofs/footprint_roof.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

// Hip is tested first, so the ridge is not consulted for a hip roof; a roof with neither a hip nor
// a ridge along an axis is flat.
RoofForm form_of(const FootprintRoof& roof) {
  if (roof.hip) return RoofForm::Hip;
  if (roof.ridge == RoofRidge::AlongX) return RoofForm::GableAlongX;
  if (roof.ridge == RoofRidge::AlongY) return RoofForm::GableAlongY;
  return RoofForm::Flat;
}

}  // namespace

RvtResult<RoofCalibration> lift_roof_calibration(const RvtFile& source, std::int64_t id,
                                                 std::string source_name, std::string licence) {
  if (auto gate = require_calibration_source(source, "roof"); !gate) return fail(gate.error());
  auto roof = read_footprint_roof(source, id);
  if (!roof) return fail(roof.error());
  const std::set<std::int64_t> members = roof->element_ids();
  const std::int64_t first = id - 2;
  bool consecutive = members.size() == kRoofPrototypeElements;
  // The set is sorted and free of duplicates, so one pass against a counter is enough: for id 52
  // the members must be 50 to 66, which puts the roof third.
  std::int64_t expected = first;
  for (const std::int64_t m : members) consecutive = consecutive && m == expected++;
  if (!consecutive)
    return fail(RvtError::malformed(
        fmt::format("element {}'s 17 elements are not consecutive with the roof third", id)));

  auto classes = class_table(source);
  if (!classes) return fail(classes.error());
  const NativeRecordLookup lookup(source, **classes);
  RoofCalibration out;
  out.source = std::move(source_name);
  out.licence = std::move(licence);
  out.form = form_of(*roof);
  out.roof_type_id = roof->roof_type_id;
  out.level_id = roof->level_id;
  out.plane_elevation = roof->plane_elevation;
  // A flat roof takes gable_pitch too, so its documented 0 rests on the reader leaving that at 0.
  out.pitch = roof->hip ? roof->hip_pitch : roof->gable_pitch;
  out.first_element = first;
  out.rectangle = {roof->min_corner[0], roof->min_corner[1], roof->max_corner[0],
                   roof->max_corner[1]};
  // lift_prototype takes a span, which a set can't provide; the copy stays ascending, so element k
  // is first + k.
  const std::vector<std::int64_t> ordered(members.begin(), members.end());
  const std::int64_t definitions[] = {out.roof_type_id, out.level_id};
  auto lifted = lift_prototype(lookup, ordered, definitions, id, "roof");
  if (!lifted) return fail(lifted.error());
  out.prototype = std::move(*lifted);
  return out;
}

}  // namespace quelmar
