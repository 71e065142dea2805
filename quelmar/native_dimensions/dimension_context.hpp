#pragma once

// What every native dimension operation starts from, gathered in one pass
// over a project's element records: its dimensions of the two-reference
// shape placed in floor plans (completed with their plan's level and their
// style's text size, and told whether they are supported dimensions between
// two distinct grids), the floor plans and the default plan of each level,
// the continuous linear dimension styles, the units records and the grids.
// Only live elements (those of the element table) count.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/native_dimensions/dimension_records.hpp"

namespace quelmar {

class RvtFile;

struct DimensionWriterContext {
  std::vector<NativeDimensionRecord> dimensions;  // ascending by id
  std::set<std::int64_t> units_ids, grid_ids, styles;
  std::map<std::int64_t, std::int64_t> style_fonts;  // style → its FontElem
  std::map<std::int64_t, double> font_sizes;         // FontElem → text size, feet
  std::map<std::int64_t, std::int64_t> plan_levels;  // floor plan → its level
  std::map<std::int64_t, std::int64_t> level_plans;  // level → its plan of lowest id
  std::map<std::int64_t, std::string> view_names;
  std::map<std::int64_t, SupportedDimensionValue> dimension_values;
};

// Errors are those of the element table, class table and partition reads.
RvtResult<DimensionWriterContext> read_dimension_context(const RvtFile& file);

}  // namespace quelmar
