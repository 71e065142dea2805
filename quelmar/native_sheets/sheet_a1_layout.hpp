#pragma once

// The layout of an A1 sheet that carries one of the calibrated title
// blocks and one placed floor plan: the plan's crop projected onto the
// sheet, centred in the title block's drawing field with the view's title
// just below its lower left corner, the viewport moved there, and the
// written file read again to prove that nothing else of its sheets moved.
// Sheet feet.

#include <array>
#include <cstdint>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/native_sheets/sheet_calibration.hpp"
#include "quelmar/native_views/sheet_layout.hpp"

namespace quelmar {

struct PlacedPlanGeometry;

struct A1Placement {
  std::array<double, 2> shift{};  // the viewport's new position
  double label_x = 0, label_y = 0;

  friend bool operator==(const A1Placement&, const A1Placement&) = default;
};

using SheetBox = std::array<double, 4>;  // min x, min y, max x, max y

// Where a plan whose crop covers `box` on the sheet goes: centred on the
// drawing field's centre (1.155, 0.975), its title 0.09 below it. Refuses
// "Область плана с подписью не помещается в поле чертежа A1." when the
// crop with its title leaves the field (left 0.16 with a margin of 0.06,
// right 2.15 with room for a 0.9 title line, top 1.74, lowest title 0.21).
RvtResult<A1Placement> fit_plan_in_a1_field(const SheetBox& box);

// The box on the sheet of a plan's crop: its four corners in the view's
// directions about the view origin, at the view's scale.
SheetBox projected_crop_box(const PlacedPlanGeometry& geometry);

struct LaidOutSheet {
  std::vector<std::uint8_t> bytes;
  SheetPlacedView view;  // as the written file reads it
};

// MalformedData, in order: "Компоновка прямоугольного плана поддерживается
// в RVT 2023.", "Выберите лист A1 с одной основной надписью и одним
// размещённым планом." (not a resolved sheet with one placed view and one
// title block of a calibrated type), "Размещённый план не поддерживает
// изменение положения.", the placed plan's refusals (placed_plan_crop.hpp),
// the field's, "project bytes still in use", "Не удалось скомпоновать лист:
// [...]" (the commit's refusals), "Не найдено положение подписи." and "Не
// удалось подтвердить компоновку сохранённого листа.".
RvtResult<LaidOutSheet> layout_sheet_a1(std::vector<std::uint8_t> bytes, std::int64_t sheet,
                                        std::int64_t viewport,
                                        const SheetCalibration& calibration = sheet_calibration());

}  // namespace quelmar
