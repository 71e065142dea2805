#pragma once

// New native floors and roofs over a rectangle, from the calibrations the
// caller passes (the shipped tables, in the library's use). A request is
// checked before the project is opened; the project must then be a Revit
// 2023 one holding the very class table, type and level an entry was lifted
// beside, else it is refused with the writer's compatibility text and
// nothing is written. The bytes passed in are never changed.

#include <array>
#include <cstdint>
#include <span>

#include "quelmar/base/error.hpp"
#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/native_creation/floor_calibration.hpp"
#include "quelmar/native_creation/roof_calibration.hpp"

namespace quelmar {

inline constexpr std::string_view kFloorCreationGate =
    "native floor creation requires a Revit 2023 project with a CRCFile container";
inline constexpr std::string_view kFloorCompatibility =
    "native rectangular floors require a compatible Revit 2023 level and floor type";

struct CreatedShape {
  SharedBytes bytes;
  std::int64_t id = 0;
};

struct RectFloorRequest {
  std::int64_t level_id = 0;
  std::int64_t floor_type_id = 0;
  std::array<double, 2> a{}, b{};  // opposite corners in any order, feet
  double angle = 0;                // of the first side against x, radians
  double offset = 0;               // above the level, feet
};

// Refusals (MalformedData), in the order checked: "invalid native floor
// rectangle" (a corner not finite or past 100000 ft, a side under 0.01 ft),
// "this native floor calibration takes only an axis-aligned rectangle" (a
// turned one), "native floor offset must be between -10 and 10 metres";
// then the gate's text, the compatibility text (no entry of that type and
// level), "native floor prototype class table differs", "element {id}:
// native floor definition {id} is missing", "... has conflicting
// revisions", "... differs". Open and read errors pass through.
RvtResult<CreatedShape> create_rect_floor(const SharedBytes& bytes,
                                          std::span<const FloorCalibration> table,
                                          const RectFloorRequest& request);

enum class RoofKind : std::uint8_t { Flat, Gable, Hip };

struct RectRoofRequest {
  RoofKind kind = RoofKind::Flat;
  std::int64_t level_id = 0;
  std::int64_t roof_type_id = 0;
  std::array<double, 2> a{}, b{};  // opposite corners in any order, feet
  double angle = 0;                // of the first side against x, radians
  double pitch_degrees = 0;        // of a gable's or hip's slopes
  double offset = 0;               // above the level, feet
  bool ridge_along_y = false;      // of a gable
};

// Refusals (MalformedData), with the kind's word ("flat", "gable", "hip"),
// in the order checked: "invalid native {kind} roof rectangle", "native
// {kind} roof needs an axis-parallel rectangle", "native {kind} roof pitch
// must be between 15 and 55 degrees", "native {kind} roof offset must be
// between -10 and 10 metres", "native hip roof requires a square or a ridge
// at least 0.01 foot long"; then the 2023 gate's text, "native {kind} roof
// creation requires a compatible Revit 2023 level, roof type, and class
// table" (no entry of that form, type and class table), "unsupported native
// {kind} roof level", "native {kind} roof prototype dependency {id}
// differs", "native {kind} roof prototype dependencies are missing". Open
// and read errors pass through.
RvtResult<CreatedShape> create_rect_roof(const SharedBytes& bytes,
                                         std::span<const RoofCalibration> table,
                                         const RectRoofRequest& request);

}  // namespace quelmar
