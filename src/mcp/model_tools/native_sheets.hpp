#pragma once

// The listing of the document's native sheets: ids, numbers, names and how
// much is placed on each, as edited since the document was opened.

#include <optional>

#include "src/json/value.hpp"
#include "src/model/model.hpp"

namespace dorvek::mcp {

// {"model_revision", "sheets": [...] by ascending id, "total"}.
json::JsonValue mcp_tool_list_native_sheets(const Model& model);

// One sheet: id, number, name, drawn_by (the newest sheet-property edit of
// the journal first, else the stored sheet), layout_resolved and the counts
// of placed views, schedules and title blocks.
std::optional<json::JsonValue> native_sheet_summary_json(const Model& model,
                                                         const NativeSheet& sheet);

}  // namespace dorvek::mcp
