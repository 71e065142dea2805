#pragma once

// What "Создать лист Revit…" writes into a copy of the project: a new floor
// plan of a level (cropped, when asked, and laid out on the A1 sheet) or
// none, then the sheet with its title block and texts. Every step is the
// sheet and plan writers' own, each refusing with its text; the bytes given
// are the open project's with its edits, and the result goes to a new file.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "quelmar/native_sheets/sheet_calibration.hpp"

namespace dorvek::commands {

struct SheetCreationRequest {
  // The plan on the sheet: none, or a new floor plan of `level_id`.
  bool new_plan = false;
  std::int64_t level_id = 0;
  std::string new_plan_name;
  std::array<std::string, 3> texts;  // number, name, drawn by
  std::int64_t title_block_type_id = 0;
  std::array<double, 4> crop_mm{};  // two corners of the new plan's crop
  bool crop_and_place = false;      // crop the new plan and lay it out on the sheet
};

struct CreatedSheet {
  std::vector<std::uint8_t> bytes;
  std::int64_t sheet_id = 0;
  std::string number;
};

// The texts are trimmed. "Созданный план отсутствует на листе." when the
// new plan did not land on the sheet it is to be laid out on.
std::expected<CreatedSheet, std::string> create_sheet_in_copy(
    std::vector<std::uint8_t> bytes, const SheetCreationRequest& request,
    const quelmar::SheetCalibration& calibration = quelmar::sheet_calibration());

}  // namespace dorvek::commands
