#pragma once

// The type summary of a category: its elements grouped by type, each group
// named by family and type with the levels and marks met in it. Feeds the
// type summary CSV and the schedule box of drawing sheets.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

struct ScheduleGroupRow {
  std::string family;
  std::string type_name;
  std::string levels;          // distinct names by elevation, joined with ", "
  std::string marks;           // distinct marks in natural order, joined with ", "
  std::vector<ElementId> ids;  // as received; the count shown is ids.size()
  friend bool operator==(const ScheduleGroupRow&, const ScheduleGroupRow&) = default;
};

// One group: a type (none for untyped elements) and its element ids. Ids
// without a current element still count but add no level and no mark.
ScheduleGroupRow schedule_group_row(const Model& model, std::optional<ElementId> type_id,
                                    const std::vector<ElementId>& ids);

// Every type group of `category`, sorted by family and then type name.
std::vector<ScheduleGroupRow> group_schedule_by_type(const Model& model, std::string_view category);

}  // namespace dorvek
