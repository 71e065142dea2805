#pragma once

// A batch of rectangular floors written natively, one after another, each on
// the bytes the previous one left, and the check of the re-read document
// that each created id is a floor on the requested level and of the
// requested type. The creators are passed in; this build's are the
// library's calibrated rectangular floor writer, which refuses every project
// no shipped calibration fits, with its reason.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>

#include "src/model/edits/native_addition.hpp"

namespace dorvek {

struct NativeFloorRequest {
  std::array<double, 2> a{}, b{};  // two opposite corners, feet
  ElementId level = 0;
  ElementId floor_type = 0;
  double height_offset = 0;    // feet above the level
  std::int64_t reference = 0;  // handed to the creator unchanged
};

struct CreatedNativeFloor {
  quelmar::SharedBytes bytes;
  ElementId id = 0;
};

struct NativeFloorCreators {
  // A floor from its two corners, on its level.
  std::function<std::expected<CreatedNativeFloor, std::string>(const quelmar::SharedBytes& bytes,
                                                               const NativeFloorRequest& request)>
      rect;
  // A floor from its lower corner and size, at its height offset.
  std::function<std::expected<CreatedNativeFloor, std::string>(
      const quelmar::SharedBytes& bytes, std::array<double, 2> lower, std::array<double, 2> size,
      const NativeFloorRequest& request)>
      rect_with_offset;
};

// The creators of this build: the library's calibrated floor writer.
NativeFloorCreators native_floor_creators();

// The requests in order; the first failure (counted from 1) ends the batch
// with "Перекрытие {k}: {why}" and nothing of it is to be kept.
[[nodiscard]] std::expected<NativeAdditionBuild, std::string> apply_native_floor_batch(
    const quelmar::SharedBytes& bytes, std::span<const NativeFloorRequest> requests,
    const NativeFloorCreators& creators = native_floor_creators());

// Each created id, paired with its request, must read back as a "Floor" of
// the request's level and type.
[[nodiscard]] std::expected<void, std::string> verify_native_floor_batch(
    const Model& reread, std::span<const NativeFloorRequest> requests,
    std::span<const ElementId> created);

// The floors written into the open Revit 2023 project as one native
// addition (one undo step), the model continuing on the re-read document:
// the new ids in request order. No request refuses with "Выберите контуры
// перекрытий."; otherwise the batch's and the addition's refusals, the model
// unchanged.
[[nodiscard]] std::expected<std::vector<ElementId>, std::string> add_native_floors(
    Model& model, std::vector<NativeFloorRequest> requests,
    const NativeFloorCreators& creators = native_floor_creators());

}  // namespace dorvek
