#pragma once

// Where a title block lies on its sheet: its family symbol's outline placed
// by the instance's transform, in sheet feet. The outline is the box Revit
// keeps of the symbol's drawing; it is the paper the sheet is printed on.

#include <array>
#include <cstdint>
#include <map>
#include <optional>

#include "quelmar/archive/decoded_record.hpp"

namespace quelmar {
struct ClassTable;
}

namespace dorvek::native_sheet {

struct TitleBlockFrame {
  std::int64_t instance = 0;
  std::array<double, 2> min{}, max{};  // sheet feet
};

// None when either record is missing, the instance's placement or the
// symbol's outline does not read as finite numbers, the placement turns the
// symbol out of the sheet's plane or by other than quarter turns, or the
// outline is empty.
std::optional<TitleBlockFrame> read_title_block_frame(
    const std::map<std::int64_t, quelmar::DecodedRecord>& records,
    const quelmar::ClassTable& classes, std::int64_t instance, std::int64_t symbol);

}  // namespace dorvek::native_sheet
