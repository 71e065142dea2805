#pragma once

// Line styles of a sheet: the pen width table, the pens of object styles
// (by category and style type), the graphic overrides and graphics settings
// of the placed views, and the images placed in views.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "quelmar/native_views/line_style_tables.hpp"
#include "quelmar/native_views/visit_imports.hpp"

namespace quelmar::native_sheet {

GStylePen read_gstyle_pen(const Object& style);

struct LineStyleContext {
  unsigned id_width;
  const ClassTable& classes;
  const std::vector<std::int64_t>& view_ids;
  LineStyleTables& styles;
};

void visit_line_style_records(LineStyleContext& context, RunBytes batch);
// The same over the records of the batch found already (one scan, several passes).
void visit_line_style_records(LineStyleContext& context, RunBytes batch,
                              std::span<const RecordSpan> records);
// The visitor's step for one decoded record that passed the class and id filters.
void read_line_style_record(LineStyleContext& context, std::int64_t id, std::string_view class_name,
                            const DecodedRecord& record);

}  // namespace quelmar::native_sheet
