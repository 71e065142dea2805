// Arbitrary bytes, most often a mutated small project, given to the native
// floor and roof readers and writers: the calibration lift of the first
// floors and roofs, the calibrated writers with a table of the file's own
// digests (so that they read its definitions), the episode proof of every
// partition as a donor's, the shaft search and the outline check of the
// floors read. None may crash, and a writer may not change the bytes it is
// given.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quelmar/container/reader.hpp"
#include "quelmar/native_creation/calibrated_shapes.hpp"
#include "quelmar/native_floors/floor_outline_checks.hpp"
#include "quelmar/native_floors/floor_profile.hpp"
#include "quelmar/native_floors/floor_shafts.hpp"
#include "quelmar/native_roofs/roof_episode.hpp"
#include "quelmar/schema/file_records.hpp"

using namespace quelmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const SharedBytes bytes(std::vector<std::uint8_t>(data, data + size));
  auto file = RvtFile::open_shared(bytes, ReadLimits{});
  if (!file) return 0;
  auto classes = class_table(*file);
  if (!classes) return 0;
  const NativeRecordLookup lookup(*file, **classes);
  auto floors = elements_of_classes(lookup, {"Floor"});
  auto roofs = elements_of_classes(lookup, {"Roof", "ProfileRoof"});
  if (!floors || !roofs) return 0;
  const auto digest = class_table_digest(*file);
  for (std::size_t i = 0; i < floors->size() && i < 3; ++i) {
    const std::int64_t id = (*floors)[i];
    (void)lift_floor_calibration(*file, id, "", "");
    auto profile = read_native_floor_profile(lookup, id);
    if (!profile) continue;
    (void)floor_outline_fault(profile->profile.loops);
    (void)first_shaft_through(lookup, floor_space(profile->profile, 1));
    FloorCalibration entry;
    entry.floor_type_id = profile->profile.floor_type_id;
    entry.level_id = profile->profile.level_id;
    entry.prototype.class_table_digest = digest ? *digest : 0;
    entry.prototype.definitions = {{entry.floor_type_id, 0}, {entry.level_id, 0}};
    (void)create_rect_floor(bytes, std::vector{entry},
                            {.level_id = entry.level_id,
                             .floor_type_id = entry.floor_type_id,
                             .a = {0, 0},
                             .b = {10, 10}});
  }
  for (std::size_t i = 0; i < roofs->size() && i < 3; ++i) {
    const std::int64_t id = (*roofs)[i];
    (void)lift_roof_calibration(*file, id, "", "");
    auto roof = read_footprint_roof(*file, id);
    if (!roof) continue;
    for (const std::string& path : file->list_streams())
      if (path.starts_with("Partitions/"))
        (void)verify_native_roof_episode(*file, *file, path, *roof, {});
    RoofCalibration entry;
    entry.form = RoofForm::Flat;
    entry.roof_type_id = roof->roof_type_id;
    entry.level_id = roof->level_id;
    entry.prototype.class_table_digest = digest ? *digest : 0;
    entry.prototype.definitions = {{entry.roof_type_id, 0}};
    (void)create_rect_roof(bytes, std::vector{entry},
                           {.level_id = entry.level_id,
                            .roof_type_id = entry.roof_type_id,
                            .a = {0, 0},
                            .b = {10, 10}});
  }
  if (bytes.size() != size || !std::equal(bytes.span().begin(), bytes.span().end(), data))
    __builtin_trap();  // the writers take copies
  return 0;
}
