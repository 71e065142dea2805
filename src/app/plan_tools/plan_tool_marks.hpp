#pragma once

// What the measuring, annotation and view tools of the plan keep between
// their clicks: the last measurement, shown while the measuring tool stays
// active; the level a dimension's references were taken on and what they
// snapped to; the wall a typed distance places a door or window along;
// the sample type of the type matching.

#include <array>
#include <cstdint>
#include <optional>

#include "src/app/plan_tools/plan_tool_session.hpp"
#include "src/model/plan_point_snap.hpp"

namespace dorvek {

using MeasureLine = std::array<std::array<double, 2>, 2>;

struct PlanToolMarks {
  std::optional<MeasureLine> measure_line;
  // A dimension's references count only on the plan of their level.
  std::optional<std::uint64_t> dimension_level;
  std::array<std::optional<PlanSnapResult>, 2> dimension_snaps;
  std::optional<ElementId> opening_wall;
  // The type the type matching gives to what is clicked.
  std::optional<ElementId> match_sample;
};

// The session's marks, made when first asked for.
inline PlanToolMarks& plan_tool_marks(PlanToolSession& session) {
  if (!session.marks) session.marks = std::make_shared<PlanToolMarks>();
  return *session.marks;
}

}  // namespace dorvek
