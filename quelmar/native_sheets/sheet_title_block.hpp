#pragma once

// Whether a project can take a new native sheet, asked before anything is
// written: it must be a Revit 2023 project of the verified schema, hold one
// of the calibration's title blocks with every resource the copied sheet
// refers to unchanged, and it is offered the unplaced floor plans the
// chosen set can place. The texts are what the user is shown.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/native_sheets/sheet_calibration.hpp"

namespace quelmar {

class RvtFile;
struct Object;

// "Создание листа требует совместимой схемы RVT 2023." unless the file is
// Revit 2023 with checksum blocks and its stored "Formats/Latest" payload
// has the calibration's schema check value.
RvtResult<void> require_native_sheet_schema(const RvtFile& file,
                                            const SheetCalibration& calibration);

// Every required element's record has its check value: "Запись проекта {}
// отличается от проверенного образца листа." for the first that differs,
// "Основная надпись и связанные ресурсы проверенного образца листа в
// проекте отсутствуют." when one is not found.
RvtResult<void> verify_sheet_prototype_resources(
    const RvtFile& file, std::span<const std::pair<std::int64_t, std::uint32_t>> required);

// Whether the plan (a `DBViewPlan` root) is one the prototype places: its
// view type, level and scale, not a template, not dependent, on no sheet.
bool plan_matches_viewport_prototype(const Object& plan, const PlanViewportPrototype& prototype);

// An unplaced floor plan one of a set's viewport prototypes can place (the
// first that can).
struct FloorPlanCandidate {
  std::string name;
  std::int64_t view_id = 0;
  std::int64_t level_id = 0;
  PlanViewportPrototype prototype;
  std::int64_t viewer_id = 0;
};

// Every such plan, ascending by view id. "Нет класса планов этажей." for a
// schema without floor plans.
RvtResult<std::vector<FloorPlanCandidate>> find_unplaced_floor_plans(
    const RvtFile& file, std::span<const PlanViewportPrototype> prototypes);

struct OfferedPlan {
  std::string name;
  std::int64_t view_id = 0;
  std::int64_t level_id = 0;
};

struct SheetTitleBlockOffer {
  std::int64_t title_block_type_id = 0;
  std::vector<OfferedPlan> plans;  // ascending by view id
};

// The first set of the calibration the project verifies against, with its
// plans. "В проекте нет поддерживаемой основной надписи и связанных
// ресурсов листа." when none does.
RvtResult<SheetTitleBlockOffer> find_sheet_title_block(
    const RvtFile& file, const SheetCalibration& calibration = sheet_calibration());

}  // namespace quelmar
