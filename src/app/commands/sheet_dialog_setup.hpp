#pragma once

// What the new-sheet dialog starts with that comes from the model: the crop
// area around the selection, the first sheet number no sheet takes, and the
// levels a new floor plan of a calibrated title block can go on.
// Read-only; the dialog itself and the title block search are elsewhere.

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "quelmar/native_sheets/sheet_calibration.hpp"
#include "src/model/model.hpp"

namespace dorvek::commands {

// [min x, min y, max x, max y] in millimetres: the plan box of the selected
// elements that the model has, widened by 2 m on every side. An extent that
// is not finite is left out per axis; all four are 0 when an axis has none
// (an empty selection among them).
std::array<double, 4> sheet_crop_area_mm(const Model& model, const std::set<ElementId>& selection);

// The sheet's number and name as they stand: those of its latest
// sheet-properties edit in the journal, else the ones read from the document.
struct SheetTitle {
  std::string number;
  std::string name;
  friend bool operator==(const SheetTitle&, const SheetTitle&) = default;
};
SheetTitle current_sheet_title(const Model& model, const NativeSheet& sheet);
std::string current_sheet_number(const Model& model, const NativeSheet& sheet);
// "A-001", "A-002", ... "A-999", "A-1000": the first that no native sheet's
// current number equals, ASCII letters compared without case.
std::string first_free_sheet_number(const Model& model);

struct SheetPlanChoice {
  ElementId level = 0;
  std::string name;
  friend bool operator==(const SheetPlanChoice&, const SheetPlanChoice&) = default;
};
// The levels, in model order, on which a new floor plan can be placed under
// that title block type: those the calibration holds a plan closure of,
// when it holds a sheet set of that title block; none otherwise.
std::vector<SheetPlanChoice> sheet_plan_levels(
    ElementId title_block_type, const std::vector<Level>& levels,
    const quelmar::SheetCalibration& calibration = quelmar::sheet_calibration());

}  // namespace dorvek::commands
