// Arbitrary bytes, most often a mutated small project, given to the readers
// of native sheets and dimensions: the sheet register (from an open file
// and from bytes, which must come back unchanged), the dimension census and
// context, the dimension calibration lifted from the file's first
// dimensions (each made into a trial dimension when it fits), and the
// new-sheet question with a calibration that lets it read
// the title-block resources of the file itself. None may crash; a register
// read from bytes equals the one read from the open file.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "quelmar/container/crc32.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/native_dimensions/dimension_calibration.hpp"
#include "quelmar/native_dimensions/dimension_census.hpp"
#include "quelmar/native_dimensions/dimension_context.hpp"
#include "quelmar/native_sheets/sheet_register.hpp"
#include "quelmar/native_sheets/sheet_title_block.hpp"

using namespace quelmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> input(data, data + size);
  auto file = RvtFile::open_bytes(input);
  if (!file) return 0;
  auto sheets = read_native_sheets(*file);
  auto read = read_native_sheets_from_bytes(input);
  if (read) {
    if (read->bytes != input) __builtin_trap();  // handed back as given
    if (sheets && read->sheets != *sheets) __builtin_trap();
  }
  if (auto dimensions = read_linear_dimensions(*file)) {
    for (std::size_t i = 0; i < dimensions->size() && i < 4; ++i)
      (void)lift_dimension_calibration(*file, (*dimensions)[i].id, "", "");
  }
  (void)read_dimension_context(*file);

  SheetCalibration calibration;
  if (auto formats = file->read_payload("Formats/Latest"))
    calibration.schema_check = crc32(*formats);
  SheetPrototypeSet set;
  set.title_block_type_id = 4428;
  set.required_records = {{1, 0}, {201, 0}};
  set.plan_viewports = {{{}, 311, 49552, 0.01, 0, 0}};
  calibration.sets = {set};
  (void)find_sheet_title_block(*file, calibration);
  (void)verify_sheet_prototype_resources(*file, set.required_records);
  return 0;
}
