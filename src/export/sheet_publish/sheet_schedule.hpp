#pragma once

// A schedule placed on a sheet, as a flat list of cell rectangles with
// their texts, laid out exactly as the schedule view's record stores its
// column widths and row heights. A schedule any cell of which cannot be
// placed exactly is left out whole, with the reason, never drawn in part.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/native_views/sheet_layout.hpp"
#include "quelmar/schema/class_table.hpp"

namespace dorvek::native_sheet {

struct ScheduleCell {
  std::string text;
  // Feet in the schedule's own frame: x from its left edge, y from its top
  // edge growing downwards.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double text_height = 0;      // feet; 0 for the filler rows of a fixed height
  std::int64_t alignment = 0;  // the cell style's horizontal alignment, as stored
  bool grid_lines = true;
};

struct SheetSchedule {
  std::vector<ScheduleCell> cells;  // never empty
  std::int64_t placement = 0;
  std::int64_t view = -1;          // the schedule view
  std::array<double, 2> origin{};  // the top-left corner on the sheet, feet
};

// A page holds no more cells than this (a schedule of 100,000 rows is
// thousands of sheets long); a larger schedule is refused before its cells
// are laid out, so that neither the time nor the memory grows with it.
inline constexpr std::size_t kMaxScheduleCells = 20'000;
// The most filler rows a fixed-height schedule is given.
inline constexpr std::size_t kMaxFillerRows = 2048;

// The schedule from the schedule view's record in `records`; the failure
// is why it is left out (English, for whoever reads the code; the undrawn
// report names the schedule by its ids).
std::expected<SheetSchedule, std::string> read_sheet_schedule(
    const std::map<std::int64_t, quelmar::DecodedRecord>& records,
    const quelmar::ClassTable& classes, const quelmar::SheetPlacedSchedule& placed);

}  // namespace dorvek::native_sheet
