#pragma once

// Rectangular floors and roofs asked for on the plan, and the roof written
// natively into the open Revit 2023 project as one native addition (one
// undo step) by the library's calibrated roof writer with the calibrations
// it ships: a project no calibration fits is refused with the writer's own
// reason, the model unchanged.

#include <array>
#include <cstdint>
#include <expected>
#include <string>

#include "quelmar/native_creation/calibrated_shapes.hpp"
#include "src/model/edits/native_floor_batch.hpp"

namespace dorvek {

// A floor over the rectangle on the level, of the type a shipped
// calibration holds on that level; with none the type is 0 and the writer
// refuses the request as it words it.
[[nodiscard]] NativeFloorRequest calibrated_floor_request(ElementId level, std::array<double, 2> a,
                                                          std::array<double, 2> b);

// A roof of the kind over the rectangle on the level, a gable's ridge along
// the longer side, of the type and pitch of a shipped calibration of that
// form on the level; with none the type is 0 (refused by the writer) and
// the pitch 30 degrees.
[[nodiscard]] quelmar::RectRoofRequest calibrated_roof_request(quelmar::RoofKind kind,
                                                               ElementId level,
                                                               std::array<double, 2> a,
                                                               std::array<double, 2> b);

// The new roof's id; the re-read document must hold it as a roof of the
// requested level. Refusals: the writer's, then the addition's.
[[nodiscard]] std::expected<ElementId, std::string> add_native_roof(
    Model& model, const quelmar::RectRoofRequest& request);

}  // namespace dorvek
