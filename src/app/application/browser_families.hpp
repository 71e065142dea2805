#pragma once

// What the project browser lists below its views and sheets, as plain rows:
// the families tree with its search rule, and the groups (those made from
// the selection, the document's model groups, the instances placed in this
// run). The browser draws these rows; keeping them apart from the drawing
// lets the rules be checked without a window.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/model_fwd.hpp"

namespace dorvek {

// A group the user made from the selection, held by the window for the run.
struct SelectionGroup {
  std::string name;
  std::set<ElementId> ids;
};

// The browser's search text as the rows compare it: trimmed of white space
// and in Unicode lower case; empty matches every row.
std::string browser_search_key(std::string_view search);
// Whether a row's text passes the search key.
bool passes_search(std::string_view key, std::string_view text);

// The families tree's search rule. A category row shows when its name, one
// of its families or one of their types passes; a family row when its
// category, its name or one of its types passes; a type row when its
// category, its family or its name passes.
using FamilyTypes = std::map<std::string, std::vector<ElementId>>;
using CategoryFamilies = std::map<std::string, FamilyTypes>;
bool category_row_shown(std::string_view key, const std::string& category,
                        const CategoryFamilies& families);
bool family_row_shown(std::string_view key, const std::string& category, const std::string& family,
                      const FamilyTypes& types);
bool type_row_shown(std::string_view key, const std::string& category, const std::string& family,
                    const std::string& type);
// "name (count)".
std::string type_row_label(const std::string& type, std::size_t count);
// The type record a type row renames: the type of its first element; none
// when its elements have no type (the system families' "—" rows).
std::optional<ElementId> type_rename_target(const Model& model, std::span<const ElementId> ids);

// One row under "Группы ({0})".
struct BrowserGroupRow {
  std::string id;                 // "sgrp_" + list index, or "grp_" + group id
  std::string label;              // "{0} ({1} эл.)", "name · id" or "{0} · новый"
  std::vector<ElementId> select;  // what a click selects, ascending
  // A selection group's list index; none for a model group.
  std::optional<std::size_t> selection_group;
  // The model group's id, set only for a row that has the model group menu:
  // a saved group (id 1 or more) that is not part of an array.
  std::optional<ElementId> model_group_menu;
  ElementId type_id = 0;  // a model group's type
  std::string type_name;  // the type's name as the row shows it
};
// The rows in their order: selection groups, then the document's groups
// that are neither type definitions nor ungrouped in this run, then the
// instances placed in this run. Their number is the header's count.
std::vector<BrowserGroupRow> browser_group_rows(const Model& model,
                                                std::span<const SelectionGroup> selection_groups);

}  // namespace dorvek
