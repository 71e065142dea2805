#pragma once

// The region of the model a floor plan placed on a sheet shows: the plan's
// working plane with its rectangular crop, for the layout that projects the
// crop onto the sheet, and the crop as a rectangle in model x and y with
// the band its annotation crop adds around it, for drawing the placed plan
// clipped to it. Feet; the annotation offsets are stored in sheet feet and
// turned into model feet with the plan's scale. Nothing is written.

#include <array>
#include <cstdint>
#include <optional>

#include "quelmar/base/error.hpp"
#include "quelmar/native_plan_copy/plan_crop.hpp"

namespace quelmar {

class RvtFile;

struct PlacedPlanGeometry {
  ViewOrientation view;
  PlanCrop crop;

  friend bool operator==(const PlacedPlanGeometry&, const PlacedPlanGeometry&) = default;
};

using ModelBox = std::array<double, 4>;  // min x, min y, max x, max y

struct PlacedPlanCrop {
  std::optional<ModelBox> annotation_box;  // none when the annotation crop is off
  ModelBox crop_box;

  friend bool operator==(const PlacedPlanCrop&, const PlacedPlanCrop&) = default;
};

// MalformedData: "Запись размещённого плана не найдена." (a record without
// objects), "Разместите рабочий план этажа." (not a floor plan of that id,
// or a view template), "Матрица рабочего плана не подтверждена." (no
// working plane), "Сначала задайте активную прямоугольную обрезку плана."
// (its viewer holds no active crop); errors of the record reads pass
// through.
RvtResult<PlacedPlanGeometry> read_placed_plan_geometry(const RvtFile& file, std::int64_t view_id);

// The same, then "Обрезка плана не выровнена по осям модели." for a crop
// that is no rectangle along the model axes and "Координаты обрезки выходят
// за допустимые пределы." for corners that are not finite or span nothing.
RvtResult<PlacedPlanCrop> read_placed_plan_crop(const RvtFile& file, std::int64_t view_id);

// The box of `geometry` without reading a file (the step after the read).
RvtResult<PlacedPlanCrop> placed_plan_crop(const PlacedPlanGeometry& geometry);

}  // namespace quelmar
