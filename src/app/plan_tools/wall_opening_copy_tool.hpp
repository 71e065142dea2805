#pragma once

// The copy of a wall together with its doors and windows by a displacement
// between two points: the first input is the source point, the second
// copies. A wall the editor drafted (with its layout of openings) is copied
// with its leaves and cuts as authored elements; a native wall of a Revit
// 2023 project with its one door or window is copied natively into the
// document. Either is one undo step; the copies become the selection and
// the tool returns to selection. A refusal leaves the model and the tool
// as they were and says why. Points are plan millimetres.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <set>
#include <string>
#include <vector>

#include "src/app/commands/plan_tool.hpp"
#include "src/model/model.hpp"

namespace dorvek {

struct WallOpeningCopy {
  std::vector<ElementId> ids;  // the new wall first, then its doors and windows
  std::string status;          // what the status line reports
};

// The selection (a wall, or one of its doors or windows, or both) copied
// by (dx, dy) feet on the plan of `level_index`, which must be the wall's
// base level.
[[nodiscard]] std::expected<WallOpeningCopy, std::string> copy_wall_with_openings(
    Model& model, const std::set<std::int64_t>& selection, std::size_t level_index, double dx,
    double dy);

struct WallOpeningCopyContext {
  Model& model;
  std::size_t level_index;
  commands::Tool& tool;
  std::set<std::int64_t>& selection;
  std::string& status;
};

void wall_opening_copy_click(const WallOpeningCopyContext& context, commands::PlanPoint point);

}  // namespace dorvek
