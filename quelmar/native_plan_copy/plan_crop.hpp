#pragma once

// A floor plan's crop, in both directions: the rectangle a new plan is cut
// to, written into the record of the plan's viewer, and the readers of a
// plan's working plane and of its rectangular crop, which the sheet layout
// uses to place a plan and draw its crop region. Feet, model coordinates.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/native_plan_copy/plan_calibration.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

struct ViewOrientation {
  std::array<double, 3> origin{};
  std::array<double, 3> horizontal{};
  std::array<double, 3> vertical{};
  double scale = 0;
  std::int64_t viewer_id = 0;

  friend bool operator==(const ViewOrientation&, const ViewOrientation&) = default;
};

struct PlanCrop {
  std::array<double, 3> origin{};
  std::array<double, 3> x_axis{};
  std::array<double, 3> y_axis{};
  std::array<double, 2> x_range{};  // (min, max), from the origin
  std::array<double, 2> y_range{};
  bool rectangular = false;
  bool annotation_crop_off = false;
  std::optional<std::array<double, 4>> annotation_offsets;  // left, right, top, bottom

  friend bool operator==(const PlanCrop&, const PlanCrop&) = default;
};

// The rectangle to cut a plan to (feet), and whose viewer it is.
struct CropRequest {
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  std::int64_t view_id = 0;
  std::int64_t viewer_id = 0;
};

// The working plane of a plan view's root: origin and two horizontal,
// unit, orthogonal directions, a positive finite scale and a positive
// viewer; none otherwise.
std::optional<ViewOrientation> read_view_orientation(const Object& plan_root);

// The crop of a viewer's element part, when it is the viewer of that plan
// with its x and y bounds active and every number finite; none otherwise.
std::optional<PlanCrop> read_plan_crop(const DecodedRecord& viewer, const ClassTable& classes,
                                       std::int64_t viewer_id, std::int64_t view_id);

// The crop edit on the viewer's element part: the x and y bounds made
// active around the request's rectangle (offsets from the crop origin,
// upper first), the depth set to ±1000 ft and the crop shown. Refuses, with
// the record untouched, a viewer that is not of that plan, a plan split into
// regions or cropped by a sketch, crop axes off the model axes, and numbers
// out of range. Reports object 0.
NumbersOrRefusal apply_plan_crop(const ClassTable& classes, DecodedRecord& viewer,
                                 const CropRequest& request);

// Crops a plan a floor-plan writer laid out to the rectangle of two corners
// (feet). Refuses "Задайте две разные конечные точки прямоугольной области
// плана." first, then the project's proofs (plan_project_check.hpp), "Подрезка
// доступна для нового независимого плана проекта." for any other view, and
// "Не удалось подрезать нативный план: {}" when the commit left the edit
// unapplied. The crop is guarded by its edit's own checks, not read back.
RvtResult<std::vector<std::uint8_t>> crop_floor_plan_view(std::vector<std::uint8_t> bytes,
                                                          std::int64_t view_id,
                                                          std::array<double, 2> first,
                                                          std::array<double, 2> second,
                                                          const PlanCalibration& calibration);

}  // namespace quelmar
