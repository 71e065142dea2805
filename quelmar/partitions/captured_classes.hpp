#pragma once

// The classes whose records the record capture keeps, so that the editor's
// later scans for annotation records can read the copies instead of
// inflating every partition again.

#include <array>
#include <string_view>

namespace quelmar {

inline constexpr std::array<std::string_view, 17> kCapturedClassNames = {"Grid",
                                                                         "TextNote",
                                                                         "FontElem",
                                                                         "UnitsElem",
                                                                         "CurveElem",
                                                                         "DBViewPlan",
                                                                         "GStyleElem",
                                                                         "ExtentElem",
                                                                         "ProjectInfo",
                                                                         "LeaderStyle",
                                                                         "SketchPlane",
                                                                         "ElementGroup",
                                                                         "DimensionStyle",
                                                                         "GridAttributes",
                                                                         "LinearDimString",
                                                                         "ElementGroupType",
                                                                         "TextNoteAttributes"};

// Exact, case-sensitive.
bool is_captured_class(std::string_view class_name);

}  // namespace quelmar
