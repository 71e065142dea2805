/*
 * Builds the JSON answers that describe a model as a whole: its state, its levels and its element
 * counts by category. Each handler reads the model it is given, fills a fresh object and hands it
 * back, keeping nothing between calls. The status handler is the one that accepts having no model,
 * and then answers with a short fixed set of members. The dirty flag and the edit count both come
 * from comparing the current revision with the saved one, so they agree with each other.
 */
#include "src/mcp/model_tools/model_summary.hpp"

#include <cmath>
#include <map>
#include <string>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/mcp/model_tools/path_checks.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"

namespace dorvek::mcp {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

namespace {

JsonValue path_text(const Model& model) {
  if (!model.path) return JsonValue(nullptr);
  return JsonValue(path_display_text(*model.path));
}

// Counts the shared geometry's meshes when there is one, otherwise the catalog's own list, and
// leaves out the historical ones: 5 meshes with 2 historical give 3. The comparison keeps the
// unsigned subtraction from wrapping when the historical count is the larger.
std::uint64_t visible_meshes(const Model& model) {
  const std::uint64_t all =
      model.catalog.geometry ? model.catalog.geometry->meshes.size() : model.catalog.meshes.size();
  return all > model.historical_meshes ? all - model.historical_meshes : 0;
}

double round_half_away(double value) { return std::round(value); }

}  // namespace

// Subtracts the smaller revision from the larger, since the current one may lie on either side of
// the saved one: 4 against 2 gives 2, and so does 2 against 4.
std::uint64_t unsaved_edit_count(const Model& model) {
  return model.revision > model.saved_revision ? model.revision - model.saved_revision
                                               : model.saved_revision - model.revision;
}

bool model_dirty(const Model& model) { return model.revision != model.saved_revision; }

JsonValue mcp_tool_status(const Model* model, std::string_view view_word, std::uint64_t selected,
                          bool section_box_active) {
  JsonObject out;
  out.insert("active_view", JsonValue(view_word));
  // Without a model the caller's selection and section box are ignored and reported as 0 and
  // false. Returning here also keeps the dereferences below valid.
  if (!model) {
    out.insert("open", JsonValue(false));
    out.insert("section_box_active", JsonValue(false));
    out.insert("selected", JsonValue(std::uint64_t{0}));
    return JsonValue(std::move(out));
  }
  // Both flags look through model->history, which must be set for an open model.
  out.insert("can_redo", JsonValue(!model->history->redo.empty()));
  out.insert("can_undo", JsonValue(!model->history->undo.empty()));
  out.insert("dirty", JsonValue(model_dirty(*model)));
  out.insert("elements", JsonValue(static_cast<std::uint64_t>(model->elements.size())));
  out.insert("levels", JsonValue(static_cast<std::uint64_t>(model->levels.size())));
  out.insert("meshes", JsonValue(visible_meshes(*model)));
  out.insert("model_revision", JsonValue(model->revision));
  out.insert("name", JsonValue(model->name));
  out.insert("open", JsonValue(true));
  out.insert("path", path_text(*model));
  // An unknown version is written as null, so the member is present for every open model.
  out.insert("rvt_version", model->rvt_version ? JsonValue(std::uint64_t{*model->rvt_version})
                                               : JsonValue(nullptr));
  out.insert("section_box_active", JsonValue(section_box_active));
  out.insert("selected", JsonValue(selected));
  out.insert("unsaved_edits", JsonValue(unsaved_edit_count(*model)));
  // Only a damaged reading says so: the model lacks the records of these
  // frames, and it cannot be saved.
  if (!model->damaged_frames.empty())
    out.insert("damaged", JsonValue(quelmar::damage_summary(model->damaged_frames)));
  return JsonValue(std::move(out));
}

// Appends to rows without clearing them; the index starts at 0 on each call.
void level_rows(std::span<const Level> levels, const Model& model, JsonArray& rows) {
  std::uint64_t index = 0;
  for (const Level& level : levels) {
    JsonObject row;
    row.insert("elevation_ft", JsonValue(level.elevation));
    // Rounds to whole millimetres before dividing: 1/3 ft is 101.6 mm, becomes 102 and is written
    // as 0.102.
    row.insert("elevation_m", JsonValue(round_half_away(level.elevation * 304.8) / 1000.0));
    row.insert("id", JsonValue(level.id));
    row.insert("index", JsonValue(index++));
    // A name the model gives for this id, such as a rename, wins over the one stored in the level.
    std::optional<std::string> name = model.name_of(level.id);
    row.insert("name", JsonValue(name ? std::move(*name) : level.name));
    // The sign of the id decides: zero and above is "revit", below zero is "dorvek".
    row.insert("source", JsonValue(level.id >= 0 ? "revit" : "dorvek"));
    rows.push_back(JsonValue(std::move(row)));
  }
}

JsonValue mcp_tool_list_levels(const Model& model) {
  JsonArray rows;
  rows.reserve(model.levels.size());
  level_rows(model.levels, model, rows);
  JsonObject out;
  // The count must be read before the next insertion moves the rows away.
  out.insert("count", JsonValue(static_cast<std::uint64_t>(rows.size())));
  out.insert("levels", JsonValue(std::move(rows)));
  return JsonValue(std::move(out));
}

JsonValue mcp_tool_list_categories(const Model& model) {
  // Labels are static texts, so views into them can key the counts.
  std::map<std::string_view, std::uint64_t> counts;
  for (const auto& [id, element] : model.elements) {
    // IFC classes that share a label fall into one count.
    ++counts[category_label_for_ifc_class(element.ifc)];
  }
  JsonArray categories;
  categories.reserve(counts.size());
  // The map orders rows by the bytes of the untranslated label, so the order stays the same when
  // the interface language changes.
  for (const auto& [label, count] : counts) {
    JsonObject row;
    row.insert("category", JsonValue(tr(label)));
    row.insert("count", JsonValue(count));
    categories.push_back(JsonValue(std::move(row)));
  }
  JsonObject out;
  out.insert("categories", JsonValue(std::move(categories)));
  out.insert("total_elements", JsonValue(static_cast<std::uint64_t>(model.elements.size())));
  return JsonValue(std::move(out));
}

}  // namespace dorvek::mcp
