/*
 * Draws the search, materials, snaps and shortcut windows and carries out what their users ask
 * for. A window's body records requests in a result struct, and the window function acts on them
 * only after ImGui::End, so no request runs in the middle of drawing. Requests that edit the model
 * go through change_model and may run later than the click, while selection changes apply at once.
 * Outcomes reach the user through the status line.
 */
#include "src/app/application/settings_dialogs_host.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include <imgui.h>

#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/project_dialogs_host.hpp"
#include "src/app/commands/command.hpp"
#include "src/app/commands/command_codes.hpp"
#include "src/app/dialogs/shortcut_reference.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/edits/material_store.hpp"
#include "src/model/edits/note_texts.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

// The caller passes `lower` already lowercased; only the element's side is folded here, so a
// capital in it would never match. Parameters that hold something other than text are skipped.
bool element_holds(const Model& model, const Element& element, const std::string& lower) {
  if (to_lower_unicode(model.element_display_name(element)).find(lower) != std::string::npos)
    return true;
  for (const auto& [param, value] : element.params)
    if (const auto* text = std::get_if<quelmar::ParamValue::Text>(&value.value))
      if (to_lower_unicode(text->value).find(lower) != std::string::npos) return true;
  return false;
}

// A change of the model waits for a save under way, which writes the model
// as it was.
template <class Change>
void change_model(App& app, Change change) {
  // A true result means the change was taken to run later, so running it here as well would apply
  // it twice. Because of that delay, callers capture their inputs by value and look at app.model
  // again inside the change.
  if (!app.hold_while_saving(change)) change();
}

}  // namespace

void find_elements(App& app) {
  if (!app.model) return;
  const std::string_view needle = trim_unicode_whitespace(app.dialogs.project.find_text);
  if (needle.empty()) return;
  // Matching uses the lowercased copy, while `needle` keeps the typed case for the status line.
  const std::string lower = to_lower_unicode(needle);
  std::set<std::int64_t> found;
  for (const auto& [id, element] : app.model->elements)
    if (element_holds(*app.model, element, lower)) found.insert(id);
  // Replaces the selection even when nothing matched: a search without hits clears it and reports
  // 0.
  app.selection = std::move(found);
  ++app.selection_revision;
  app.status =
      tr_format("Поиск «{0}»: найдено и выделено элементов — {1}.", needle, app.selection.size());
}

void replace_in_notes(App& app) {
  if (!app.model) return;
  // An owned copy, since the dialog's text can be edited before a held change runs.
  const std::string needle(trim_unicode_whitespace(app.dialogs.project.find_text));
  if (needle.empty()) return;
  change_model(app, [&app, needle, replacement = app.dialogs.project.replace_text] {
    if (!app.model) return;
    const auto done = replace_in_note_texts(*app.model, needle, replacement);
    // Tests for a refusal, not for a count of zero.
    if (!done) {
      app.status = done.error();
      return;
    }
    app.status = tr_format("Заменено совпадений в заметках: {0}.", *done);
  });
}

std::vector<MaterialRow> material_rows(const Model& model) {
  // Sets of element ids, so an element counts once per material however many of its parts or runs
  // show it: three runs of 501 in element 7 give 501 one user.
  std::map<std::int64_t, std::set<ElementId>> users;
  for (const auto& [id, element] : model.elements)
    for (const MeshPlacement& part : element.parts)
      if (const quelmar::GeometryMesh* mesh = model.mesh(part.mesh_index))
        for (const quelmar::MaterialRun& run : mesh->material_runs)
          // A run drawn without a material (in its category's colour) names
          // none: no "Материал #-1" row.
          if (run.material_id != quelmar::kNoMaterial) users[run.material_id].insert(id);
  std::map<std::int64_t, MaterialColour> colours;
  if (model.catalog.geometry) colours = model.catalog.geometry->materials;
  // Adds materials that meshes show but the colour list lacks; try_emplace leaves the listed
  // colours as they are.
  for (const auto& [id, elements] : users) colours.try_emplace(id, kNewMaterialColour);
  std::vector<MaterialRow> rows;
  rows.reserve(colours.size());
  for (const auto& [id, colour] : colours) {
    const auto used = users.find(id);
    rows.push_back(
        {id, material_name(model, id), colour, used == users.end() ? 0 : used->second.size()});
  }
  // Rows arrive in id order from the map, and the stable sort keeps that order where both count
  // and name are equal. Users 1, 4, 1 named B, C, A come out as C, A, B.
  std::ranges::stable_sort(rows, [](const MaterialRow& a, const MaterialRow& b) {
    return a.users != b.users ? a.users > b.users : a.name < b.name;
  });
  return rows;
}

void recolour_material(App& app, std::int64_t id, MaterialColour colour) {
  change_model(app, [&app, id, colour] {
    if (!app.model) return;
    if (auto done = set_material_colour(*app.model, id, colour); !done) {
      app.status = done.error();
      return;
    }
    app.status =
        std::string(tr("Цвет / прозрачность материала обновлены в 3D в реальном времени."));
  });
}

void create_project_material(App& app, std::string_view typed) {
  // The name is copied because the viewed text may be gone when a held change runs.
  change_model(app, [&app, name = std::string(typed)] {
    if (!app.model) return;
    const auto created = create_material(*app.model, name);
    if (!created) {
      app.status = created.error();
      return;
    }
    // Only a success selects the new material and empties the name field; after a refusal the
    // typed name is still there to correct.
    app.dialogs.project.chosen_material = *created;
    app.dialogs.project.new_material_name.clear();
    app.status = tr_format("Создан новый материал «{0}».", material_name(*app.model, *created));
  });
}

void select_material_elements(App& app, std::int64_t id) {
  if (!app.model) return;
  // A material that no element shows gives an empty set, which clears the selection.
  const std::set<ElementId> chosen = app.model->element_ids_with_material(id);
  app.selection = {chosen.begin(), chosen.end()};
  ++app.selection_revision;
  app.status = tr_format("Материал «{0}»: выбрано элементов — {1}", material_name(*app.model, id),
                         app.selection.size());
}

void run_shortcut_row(App& app, std::size_t row) {
  const std::span<const ShortcutRow> rows = shortcut_rows();
  if (row >= rows.size()) return;
  const std::optional<Command> command =
      commands::command_for_shortcut_code(first_shortcut_code(rows[row].code));
  // A row such as "Space" has no command, and returning here leaves the reference open.
  if (!command) return;
  // Closed before the command runs, so the flags the command sets are the ones that remain:
  // running "UN" ends with only the units window open.
  app.dialogs.project.flags.shortcuts = false;
  app.execute_command(*command);
}

void shortcuts_window(App& app) {
  ProjectDialogsState& state = app.dialogs.project;
  if (!state.flags.shortcuts) return;
  // Built in the order of shortcut_rows(), so an index means the same row here, in the body and in
  // run_shortcut_row.
  std::vector<bool> runnable;
  for (const ShortcutRow& row : shortcut_rows())
    runnable.push_back(
        commands::command_for_shortcut_code(first_shortcut_code(row.code)).has_value());
  ShortcutsDialogResult result;
  if (begin_project_dialog(tr("Горячие клавиши Revit (KS)"), 560, 500, true, result.close))
    shortcuts_dialog_body(state.shortcut_search, runnable, result);
  // ImGui needs End for every Begin, even when the window is collapsed and its body is skipped.
  ImGui::End();
  if (result.close) state.flags.shortcuts = false;
  if (result.run) run_shortcut_row(app, *result.run);
}

void snaps_window(App& app) {
  ProjectDialogsState& state = app.dialogs.project;
  if (!state.flags.snaps) return;
  commands::ToolOptions& options = app.command_state.tool_options;
  std::optional<std::string> pending;
  if (options.snap_override)
    pending = commands::snap_mode_name(static_cast<commands::SnapMode>(*options.snap_override));
  SnapsDialogResult result;
  // The body gets pointers into the live tool options, so a ticked box takes effect without a
  // request; only clearing the override and closing come back through the result.
  if (begin_project_dialog(tr("Привязки (Snaps)"), 340, 280, false, result.close))
    snaps_dialog_body({&options.snaps_enabled, &options.snap_end_points, &options.snap_midpoints,
                       &options.snap_intersections, &options.snap_perpendicular,
                       &options.snap_nearest, &options.snap_grids},
                      options.snap_45, pending, result);
  ImGui::End();
  if (result.clear_override) options.snap_override.reset();
  if (result.close) state.flags.snaps = false;
}

void find_replace_window(App& app) {
  ProjectDialogsState& state = app.dialogs.project;
  if (!state.flags.find_replace) return;
  FindReplaceResult result;
  if (begin_project_dialog(tr("Найти и заменить (FR)"), 380, 170, false, result.close))
    find_replace_dialog_body(state, result);
  ImGui::End();
  if (result.find) find_elements(app);
  if (result.replace) replace_in_notes(app);
  if (result.close) state.flags.find_replace = false;
}

void materials_window(App& app) {
  ProjectDialogsState& state = app.dialogs.project;
  if (!state.flags.materials) return;
  // The model can go away while the window is open; the window then closes, as the rows below need
  // a model.
  if (!app.model) {
    state.flags.materials = false;
    return;
  }
  const std::vector<MaterialRow> rows = material_rows(*app.model);
  // Without a choice yet, the first row is taken, which is the most used material.
  if (!state.chosen_material && !rows.empty()) state.chosen_material = rows.front().id;
  MaterialsDialogResult result;
  const std::string title = tr_format("Диспетчер материалов ({0})", rows.size());
  // The count changes the title, not the window: its identity stays.
  if (begin_project_dialog(title + "###pro_materials", 720, 480, true, result.close))
    materials_dialog_body(rows, state, result);
  ImGui::End();
  // These requests may change the materials, but `rows` was built before them, so the list shows
  // the change from the next frame on.
  if (result.colour) recolour_material(app, result.colour->first, result.colour->second);
  if (result.create) create_project_material(app, *result.create);
  if (result.select) select_material_elements(app, *result.select);
  if (result.close) state.flags.materials = false;
}

}  // namespace dorvek
