/*
 * Decides which project browser rows survive a search and builds the rows for groups. The search
 * text is normalised once into a key, and the category, family and type tests all compare against
 * that key through the same substring match. A match carries both ways along the tree: a row stays
 * when its own name or an ancestor's matches, and a category or family also stays when something
 * beneath it does. Group rows are built separately and take no key.
 */
#include "src/app/application/browser_families.hpp"

#include <algorithm>

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/model.hpp"

namespace dorvek {

// A search of nothing but whitespace becomes an empty key, which hides no rows.
std::string browser_search_key(std::string_view search) {
  return to_lower_unicode(trim_unicode_whitespace(search));
}

// Only the text is lower-cased here, so the key must already have been through browser_search_key:
// a raw "Door" would never match "door".
bool passes_search(std::string_view key, std::string_view text) {
  return key.empty() || to_lower_unicode(text).find(key) != std::string::npos;
}

bool category_row_shown(std::string_view key, const std::string& category,
                        const CategoryFamilies& families) {
  if (key.empty() || passes_search(key, category)) return true;
  for (const auto& [family, types] : families) {
    if (passes_search(key, family)) return true;
    for (const auto& [type, ids] : types)
      if (passes_search(key, type)) return true;
  }
  return false;
}

bool family_row_shown(std::string_view key, const std::string& category, const std::string& family,
                      const FamilyTypes& types) {
  if (key.empty() || passes_search(key, category) || passes_search(key, family)) return true;
  return std::ranges::any_of(types,
                             [&](const auto& type) { return passes_search(key, type.first); });
}

bool type_row_shown(std::string_view key, const std::string& category, const std::string& family,
                    const std::string& type) {
  return key.empty() || passes_search(key, category) || passes_search(key, family) ||
         passes_search(key, type);
}

std::string type_row_label(const std::string& type, std::size_t count) {
  return type + " (" + std::to_string(count) + ")";
}

// Only the first id is consulted, so the caller passes ids that share one type. An empty list, an
// id the model does not find or an element without a type gives nullopt.
std::optional<ElementId> type_rename_target(const Model& model, std::span<const ElementId> ids) {
  if (ids.empty()) return std::nullopt;
  const Element* first = model.element(ids.front());
  return first ? first->type_id : std::nullopt;
}

namespace {

BrowserGroupRow model_group_row(const Model& model, const quelmar::ModelGroup& group) {
  BrowserGroupRow row;
  // The prefix differs from the "sgrp_" of selection groups, so group 1 and the selection group at
  // index 1 keep distinct row ids.
  row.id = "grp_" + std::to_string(group.id);
  // A group type renamed in this run shows its new name on every instance.
  const auto renamed = model.renamed.find(group.type_id);
  const std::string& name = renamed != model.renamed.end() ? renamed->second : group.name;
  row.type_id = group.type_id;
  row.type_name = name;
  row.label =
      group.id >= 1 ? name + " · " + std::to_string(group.id) : tr_format("{0} · новый", name);
  const std::set<ElementId> members = model.group_member_ids(group.id);
  row.select.assign(members.begin(), members.end());
  // An instance made in this run has nothing saved to rename or dissolve
  // yet, and a member of an array is dissolved with its array only.
  if (group.id >= 1 && !group.part_of_array) row.model_group_menu = group.id;
  return row;
}

}  // namespace

std::vector<BrowserGroupRow> browser_group_rows(const Model& model,
                                                std::span<const SelectionGroup> selection_groups) {
  std::vector<BrowserGroupRow> rows;
  for (std::size_t i = 0; i < selection_groups.size(); ++i) {
    const SelectionGroup& group = selection_groups[i];
    BrowserGroupRow row;
    row.id = "sgrp_" + std::to_string(i);
    row.label = tr_format("{0} ({1} эл.)", group.name, group.ids.size());
    row.select.assign(group.ids.begin(), group.ids.end());
    // This is a position in the span, not a lasting id, so it holds only while the list keeps its
    // order.
    row.selection_group = i;
    rows.push_back(std::move(row));
  }
  for (const quelmar::ModelGroup& group : model.groups)
    if (!group.definition && !model.ungrouped_ids.contains(group.id))
      rows.push_back(model_group_row(model, group));
  for (const auto& [id, created] : model.group_index)
    if (!model.ungrouped_ids.contains(id)) rows.push_back(model_group_row(model, created.group));
  return rows;
}

}  // namespace dorvek
