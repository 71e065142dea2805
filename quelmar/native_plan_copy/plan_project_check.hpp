#pragma once

// The two proofs every floor-plan writer makes before it touches a project,
// and the index of the project's views they consult: that the file is a
// Revit 2023 project of the calibrated schema, and that the template
// elements the plan closures depend on are there, unchanged. Both read only.
// Refusals are MalformedData with the Russian texts the editor shows.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/native_plan_copy/plan_calibration.hpp"
#include "quelmar/native_views/native_plan_copy.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

class RvtFile;

// One view of the project as the plan writers see it.
struct ViewSummary {
  std::optional<std::int64_t> sheet_viewport;  // "m_sheetViewportElemId"
  // A plan a floor-plan writer laid out itself; its viewer then is
  // `viewer_id` (meaningless otherwise).
  bool independent_new_plan = false;
  std::int64_t viewer_id = 0;
  std::string name;                  // "m_viewName"
  std::optional<PlanViewData> plan;  // a plan of the kind the writers copy

  friend bool operator==(const ViewSummary&, const ViewSummary&) = default;
};

// View id (ascending) -> what the writers need of that view.
using PlanViewIndex = std::map<std::int64_t, ViewSummary>;

// The file's class table once it is proved a Revit 2023 project with
// checksum blocks whose stored "Formats/Latest" payload has the calibrated
// CRC-32; "Операция с нативным планом требует совместимого проекта RVT
// 2023." otherwise (also for a table without a schema check). Reading errors
// pass through.
RvtResult<std::shared_ptr<const ClassTable>> require_native_plan_project(
    const RvtFile& file, const PlanCalibration& calibration);

// Every view of the project ("DBView..." records with a text "m_viewName"),
// while the calibration's dependencies are proved unchanged. Refuses with
// "Исходная зависимость №{id} изменена.", "Неоднозначная запись
// существующего вида." (a view not naming its own id, or met twice), "В
// проекте отсутствуют зависимости плана этажа [ids]." (ascending) and "В
// проекте отсутствуют исходные зависимости плана этажа." (a reference view
// missing).
RvtResult<PlanViewIndex> build_plan_view_index(const RvtFile& file, const ClassTable& classes,
                                               const PlanCalibration& calibration);

// The plan facts of a plan view's root when it is an unplaced, owned-by-
// nobody, non-template floor plan (`m_planViewType` 1) at 1:100 of view type
// `view_type_id` on a level; none otherwise.
std::optional<PlanViewData> read_plan_data(const Object& root, std::int64_t view_id,
                                           std::string_view name, std::int64_t view_type_id);

// The viewer of a plan a floor-plan writer laid out: its ten closure
// elements take consecutive ids from the plan's own, at `first_id` or above
// (extent +1, viewer +2, drawing +6, fixed sketch plane +8). None for any
// other plan.
std::optional<std::int64_t> independent_new_plan_viewer(const Object& root, std::int64_t view_id,
                                                        std::int64_t first_id);

}  // namespace quelmar
