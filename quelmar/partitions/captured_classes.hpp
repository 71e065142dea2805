#pragma once

// The classes whose records the record capture keeps, so that the editor's
// later scans for annotation records can read the copies instead of
// inflating every partition again: those the scans that are handed the
// capture ask for (the plan annotations, grids, groups and project
// information), and no more. A copy nothing reads is held through the whole
// walk: the line styles alone, some 1,500 records of a template-derived
// project, were half its file, and the notes and their styles are read in
// the walk itself. A scan that asks for a class not listed reads the
// partitions, as it does without a capture.

#include <array>
#include <string_view>

namespace quelmar {

inline constexpr std::array<std::string_view, 13> kCapturedClassNames = {
    "Grid",           "FontElem",        "UnitsElem",       "CurveElem",    "DBViewPlan",
    "ExtentElem",     "ProjectInfo",     "SketchPlane",     "ElementGroup", "DimensionStyle",
    "GridAttributes", "LinearDimString", "ElementGroupType"};

// Exact, case-sensitive.
bool is_captured_class(std::string_view class_name);

}  // namespace quelmar
