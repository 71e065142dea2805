#pragma once

// A new floor plan of a project that descends from the calibrated template:
// an independent, unplaced plan of one of the template's levels, with the
// view type, scale and dependants of that level's own plan. A plan is a
// closure of ten elements (the plan, its extent, viewer, sun settings and
// their annotation, viewport, drawing, sketch grid and two sketch planes);
// the ten records of the level's plan in the template are copied under new
// consecutive ids, adapted to the project's schema, registered in the view
// reference table like their source, committed, and the written bytes are
// read again to prove that exactly the new plan appeared.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/native_plan_copy/plan_calibration.hpp"
#include "quelmar/native_views/native_plan_copy.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

struct DecodedRecord;

inline constexpr std::size_t kPlanClosureSize = 10;

struct NewFloorPlan {
  std::vector<std::uint8_t> bytes;
  PlanViewData plan;
};

// The name a plan is stored under: trimmed of white space at both ends;
// none when that is empty, longer than 255 UTF-16 code units, not UTF-8, or
// holds one of : ; < > ? [ ] \ ` { } | ~ or a control character (below 32,
// 127 to 159), which Revit refuses in view names.
std::optional<std::string> floor_plan_name(std::string_view name);

// The next witness record of a closure blob (three sections, each a u32
// length and that many bytes) from `at`, which moves past it. Refusals:
// "incomplete floor plan witness" (the first two lengths cannot be read or
// already overrun the blob) and "truncated plan witness".
std::expected<std::span<const std::uint8_t>, std::string> next_plan_witness(
    std::span<const std::uint8_t> blob, std::size_t& at);

// What the witness adapter is told about the section it runs on.
struct PlanWitnessSection {
  std::string name;      // the trimmed name of the new plan
  std::size_t position;  // 0 … 9 in the closure
  std::int64_t base;     // the new plan's id
  std::int64_t template_first_id;
  std::uint8_t kind;  // 0 header, 1 element, 2 graphics
};

// The adapter run on one decoded witness section: the root's class checked
// against the closure's, the plan's name set, and the ten template ids
// renewed as the new ones (highest first, so that no renewed id is met
// again). Refusals: "missing floor plan closure object", "unexpected floor
// plan record type", "unexpected class for floor plan closure record {i}",
// "unexpected calibrated plan member ID", "missing calibrated floor plan
// name" and the renewal's own text.
NumbersOrRefusal adapt_plan_witness(const ClassTable& classes, DecodedRecord& section,
                                    const PlanWitnessSection& state);

// Creates the plan. Refusals (MalformedData), in order: "Этот уровень и тип
// плана не поддерживаются для создания вида." (no closure for the level and
// view type: every request while the table has none), "Укажите допустимое
// название плана этажа.", the project proofs (plan_project_check.hpp),
// "Неизвестный каталог элементов проекта.", "В проекте отсутствует
// совместимый исходный вид этого уровня.", "Название плана уже используется
// в проекте." (any view, in any letter case), "Невозможно выделить
// идентификаторы нового плана." (the ten ids would start below the
// template's first or leave 32 bits), the witness texts, "unexpected
// trailing data in the calibrated view closure", "project bytes still in
// use", "Не удалось создать план этажа: [...]" (the commit's refusals) and,
// after the write, "Не найден обновлённый каталог элементов." and "Не
// удалось проверить новый неразмещённый план и его зависимости.".
RvtResult<NewFloorPlan> create_floor_plan_view(std::vector<std::uint8_t> bytes,
                                               std::int64_t view_type_id, std::int64_t level_id,
                                               std::string_view name,
                                               const PlanCalibration& calibration);

}  // namespace quelmar
