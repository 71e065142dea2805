/*
 * Reads a project's native sheets into a register keyed by element id: a record scan fills a
 * census, and each sheet is then paired with the layout the census works out for it. The bytes
 * variant lends its buffer to a short-lived file, runs the same read and takes the buffer back.
 */
#include "quelmar/native_sheets/sheet_register.hpp"

#include <optional>
#include <utility>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/native_views/native_sheets.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

// A whole project in memory, its largest streams inflated once each.
constexpr ReadLimits kSheetReadLimits{std::uint64_t{2} << 30, std::uint64_t{256} << 20,
                                      std::uint64_t{256} << 20};

}  // namespace

RvtResult<SheetRegister> read_native_sheets(const RvtFile& file) {
  auto table = class_table(file);
  if (!table) return fail(table.error());
  SheetCensus census(**table);
  const OverrideLengths no_overrides;
  NativeSheetContext context{**table, no_overrides, census, nullptr, {}};
  if (auto read = read_native_sheet_records(file, context); !read) return fail(read.error());
  SheetRegister out;
  // Layouts are asked for after the scan has ended, so they draw on everything the census
  // gathered.
  for (const auto& [id, sheet] : census.sheets)
    out.emplace(id, RegisteredSheet{sheet, census.layout_of(sheet)});
  return out;
}

RvtResult<SheetRegisterRead> read_native_sheets_from_bytes(std::vector<std::uint8_t> bytes) {
  SharedBytes shared(std::move(bytes));
  // Declared outside the block so that it outlives the file, which has to be gone before the bytes
  // can be taken back.
  std::optional<SheetRegister> sheets;
  {
    auto file = RvtFile::open_shared(shared, kSheetReadLimits);
    if (!file) return fail(file.error());
    auto read = read_native_sheets(*file);
    if (!read) return fail(read.error());
    sheets = std::move(*read);
  }
  auto taken = shared.try_take();
  if (!taken) return fail(RvtError::malformed("sheet file still in use"));
  return SheetRegisterRead{std::move(*taken), std::move(*sheets)};
}

}  // namespace quelmar
