#pragma once

// The first picture of a model an agent gets: the status summary, the level
// list and the element counts per category. The headless session passes the
// view word "headless", no selection and no section box; a window passes its
// own. None of them changes the model or fails.

#include <cstdint>
#include <string_view>

#include "src/json/value.hpp"
#include "src/model/model.hpp"

namespace dorvek::mcp {

// Fifteen members with a model, and a sixteenth, "damaged" (the text
// "damaged: N frames in Partitions/4", streams listed), when the file had
// partition frames that did not read as written; without a model only
// active_view, open (false), section_box_active (false) and selected (0).
json::JsonValue mcp_tool_status(const Model* model, std::string_view view_word,
                                std::uint64_t selected, bool section_box_active);

// {"count": N, "levels": [level_rows]}.
json::JsonValue mcp_tool_list_levels(const Model& model);

// One row per level in list order, numbered from 0: elevation_ft,
// elevation_m (three decimals), id, index, name, source ("revit"/"dorvek").
void level_rows(std::span<const Level> levels, const Model& model, json::JsonArray& rows);

// {"categories": [{"category","count"}… by label bytes], "total_elements"}.
json::JsonValue mcp_tool_list_categories(const Model& model);

// Unsaved edits: the distance between revision and saved revision.
std::uint64_t unsaved_edit_count(const Model& model);
bool model_dirty(const Model& model);

}  // namespace dorvek::mcp
