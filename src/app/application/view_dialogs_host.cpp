/*
 * Carries out the requests of the visibility, view template, object style and work plane dialogs.
 * Each window function gathers what its dialog lists, lets the body fill in a result while
 * drawing, and acts on that result after ImGui::End. The visibility dialog edits a draft that
 * reaches the per-view table when applied, whereas rules, templates and colours change shared
 * settings directly. Changes to what a view shows finish with view_settings_changed, so the hidden
 * elements are worked out anew.
 */
#include "src/app/application/view_dialogs_host.hpp"

#include <algorithm>
#include <vector>

#include <imgui.h>

#include "src/app/application/app.hpp"
#include "src/app/application/model_filter_element.hpp"
#include "src/app/application/project_dialogs_host.hpp"
#include "src/app/dialogs/dialog_names.hpp"
#include "src/app/services/view_key_text.hpp"
#include "src/app/views/views_state.hpp"
#include "src/i18n/category_labels.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/length_units.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

// To be called after a change has been written; without it the hidden set worked out from the old
// settings could stay in use.
void view_settings_changed(App& app) { app.views->hidden_key.reset(); }

// Null means there is nothing to filter by: no view, another kind of view, an id the document does
// not hold, or a saved view without stored visibility. The pointer leads into the model and lasts
// no longer than its list of views.
const SavedViewVisibility* saved_visibility(const Model& model,
                                            const std::optional<ViewRef>& view) {
  if (!view || view->kind != ViewRef::Kind::SavedView) return nullptr;
  for (const View3DDef& saved : model.views_3d)
    if (saved.id == view->value && saved.source_visibility) return &*saved.source_visibility;
  return nullptr;
}

// counts[i] belongs to rules[i]. An element is counted once for each rule it matches, so the
// counts can add up to more than the number of elements.
std::vector<std::uint64_t> rule_match_counts(const Model& model,
                                             const std::vector<ViewFilterRule>& rules) {
  std::vector<std::uint64_t> counts(rules.size(), 0);
  // Skips the walk over the model when no rule is on. This matters because visibility_window asks
  // for the counts each time it draws.
  if (std::ranges::none_of(rules, &ViewFilterRule::enabled)) return counts;
  for (const auto& [id, element] : model.elements) {
    const ModelFilterElement readable(model, element);
    for (std::size_t i = 0; i < rules.size(); ++i)
      if (rule_matches(rules[i], readable)) ++counts[i];
  }
  return counts;
}

std::vector<std::string> names_of(const std::vector<ViewTemplate>& templates) {
  std::vector<std::string> names;
  for (const ViewTemplate& view_template : templates) names.push_back(view_template.name);
  return names;
}

}  // namespace

CategoryCounts category_counts(const Model& model, const std::optional<ViewRef>& view) {
  const SavedViewVisibility* saved = saved_visibility(model, view);
  CategoryCounts counts;
  for (const auto& [id, element] : model.elements) {
    // Only the visibility stored with a saved view lowers the counts. Categories hidden through
    // the dialog are still counted, so their rows keep their numbers.
    if (saved && !App::element_visible_in_view(model, saved, id)) continue;
    ++counts[ModelFilterElement(model, element).category_label()];
  }
  return counts;
}

// Flag and draft are set and cleared together here. Closing throws the draft away, so edits that
// were not applied are lost.
void toggle_visibility_dialog(App& app) {
  DialogFlags& flags = app.dialogs.project.flags;
  if (flags.visibility) {
    flags.visibility = false;
    app.project_dialogs.visibility.reset();
    return;
  }
  const std::optional<ViewRef> view = app.active_view();
  if (!app.model || !view || view->kind == ViewRef::Kind::CategorySchedule) return;
  // The draft remembers its view, so applying it reaches that view even if another tab has become
  // active since.
  VisibilityDraft draft{*view, {}};
  // A lookup that adds no entry: opening the dialog leaves the table untouched, and a view without
  // an entry starts with nothing hidden.
  if (const ViewDisplay* display = per_view_table_get(app.views->per_view_display, *view))
    draft.hidden_categories = display->hidden_categories;
  app.project_dialogs.visibility = std::move(draft);
  flags.visibility = true;
}

void apply_visibility_draft(App& app) {
  const std::optional<VisibilityDraft>& draft = app.project_dialogs.visibility;
  if (!draft) return;
  // Indexing creates the view's entry on first use. The draft stays in place, so the dialog can go
  // on after "Применить".
  app.views->per_view_display[draft->view].hidden_categories = draft->hidden_categories;
  view_settings_changed(app);
}

void add_filter_rule(App& app) {
  ViewFilterDialogState& settings = app.project_dialogs.view_settings;
  // A blank name skips the check because the rule then gets a numbered default; it would otherwise
  // be refused as empty.
  if (!trim_unicode_whitespace(settings.new_name).empty()) {
    std::vector<std::string> names;
    for (const ViewFilterRule& rule : settings.filters) names.push_back(rule.name);
    if (const NameProblem problem = dialog_name_problem(settings.new_name, names);
        problem != NameProblem::None) {
      app.status = dialog_name_refusal(problem, tr("Фильтр вида"));
      return;
    }
  }
  // The present count is passed for the default name: with two rules in the list, a blank name
  // becomes number 3.
  settings.filters.push_back(rule_from_draft(settings, settings.filters.size()));
  // The fields are emptied once the rule has been built from them; a refusal returns earlier and
  // leaves the user's text in the row.
  settings.new_name.clear();
  settings.new_value.clear();
  app.status = tr_format("Добавлен фильтр вида «{0}».", settings.filters.back().name);
  view_settings_changed(app);
}

void delete_filter_rule(App& app, std::size_t index) {
  std::vector<ViewFilterRule>& rules = app.project_dialogs.view_settings.filters;
  if (index >= rules.size()) return;
  rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(index));
  view_settings_changed(app);
}

void apply_view_template(App& app, const ViewTemplate& view_template) {
  const std::optional<ViewRef> view = app.active_view();
  if (!view) return;
  // Replaces the view's hidden set rather than adding to it, so categories hidden before come back
  // unless the template hides them too.
  app.views->per_view_display[*view].hidden_categories = {view_template.hidden_cats.begin(),
                                                          view_template.hidden_cats.end()};
  // The annotation flags and thin lines are single values, not kept per view, so applying a
  // template to one view changes them for the others as well.
  app.project_dialogs.view_settings.annot = view_template.annot;
  app.views->thin_lines = view_template.thin_lines;
  view_settings_changed(app);
  app.status = tr_format("К виду применён шаблон «{0}».", view_template.name);
}

void save_view_template(App& app) {
  ViewFilterDialogState& settings = app.project_dialogs.view_settings;
  // Built-in and saved names are checked together, so a user's template cannot take the name of a
  // built-in one.
  std::vector<std::string> names = names_of(builtin_view_templates());
  for (std::string& name : names_of(settings.templates)) names.push_back(std::move(name));
  if (const NameProblem problem = dialog_name_problem(settings.template_name, names);
      problem != NameProblem::None) {
    app.status = dialog_name_refusal(problem, tr("Шаблон вида"));
    return;
  }
  ViewTemplate saved;
  // Stored without the blanks around it: " Мой план " is saved as "Мой план".
  saved.name = std::string(trim_unicode_whitespace(settings.template_name));
  // Without an active view, or with one that has no entry, the template is still saved and hides
  // nothing.
  if (const std::optional<ViewRef> view = app.active_view())
    if (const ViewDisplay* display = per_view_table_get(app.views->per_view_display, *view))
      for (const std::string& category : display->hidden_categories)
        saved.hidden_cats.insert(static_category_label(category));
  // Built after the categories are filled in, since the text states how many there are.
  saved.description =
      tr_format("Пользовательский шаблон (скрыто категорий: {0})", saved.hidden_cats.size());
  saved.annot = settings.annot;
  saved.thin_lines = app.views->thin_lines;
  settings.templates.push_back(saved);
  settings.template_name.clear();
  app.status = tr_format("Сохранён пользовательский шаблон вида «{0}».", saved.name);
}

// Uses the same label as category_counts and skips no hidden element, so the number selected
// equals the count the object styles dialog shows.
void select_category_elements(App& app, const std::string& label) {
  if (!app.model) return;
  std::set<std::int64_t> chosen;
  for (const auto& [id, element] : app.model->elements)
    if (ModelFilterElement(*app.model, element).category_label() == label) chosen.insert(id);
  app.selection = std::move(chosen);
  ++app.selection_revision;
  app.status =
      tr_format("Стили объектов: выбрана категория «{0}» ({1} эл.).", label, app.selection.size());
}

void choose_work_plane_level(App& app, std::size_t index) {
  // Tested before anything changes, so a bad index leaves the grid, the tabs and the window as
  // they were.
  if (!app.model || index >= app.model->levels.size()) return;
  app.model->show_workplane = true;
  app.open_view(ViewRef::floor_plan(index));
  app.status = std::string(tr("Рабочая плоскость задана по выбранному уровню."));
  app.dialogs.project.flags.work_plane = false;
}

// Views that hide nothing, and views that have no key text, are left out of the result.
std::map<std::string, std::vector<std::string>> stored_view_categories(const App& app) {
  std::map<std::string, std::vector<std::string>> stored;
  for (const auto& [view, display] : app.views->per_view_display) {
    if (display.hidden_categories.empty()) continue;
    if (const std::optional<std::string> key = view_key_text(view))
      stored[*key] = {display.hidden_categories.begin(), display.hidden_categories.end()};
  }
  return stored;
}

void restore_view_categories(App& app,
                             const std::map<std::string, std::vector<std::string>>& stored) {
  for (const auto& [key, categories] : stored) {
    const std::optional<ViewRef> view = view_ref_from_key_text(key);
    if (!view || categories.empty()) continue;
    // Overwrites the set of each view named in `stored`; views that are not named keep what they
    // have.
    app.views->per_view_display[*view].hidden_categories = {categories.begin(), categories.end()};
  }
  view_settings_changed(app);
}

void visibility_window(App& app) {
  DialogFlags& flags = app.dialogs.project.flags;
  if (!flags.visibility) return;
  std::optional<VisibilityDraft>& draft = app.project_dialogs.visibility;
  // The flag can be set without a draft, for instance by code other than toggle_visibility_dialog;
  // there is nothing to edit then, so the flag is cleared.
  if (!draft) {
    flags.visibility = false;
    return;
  }
  if (!app.model) return;  // shown again when a model is open
  ViewFilterDialogState& settings = app.project_dialogs.view_settings;
  const CategoryCounts counts = category_counts(*app.model, draft->view);
  const std::vector<std::uint64_t> matches = rule_match_counts(*app.model, settings.filters);
  VisibilityDialogResult result;
  bool close = false;
  const std::string title =
      tr_format("Переопределения видимости/графики (VV): {0}", app.view_tab_title(draft->view));
  if (begin_project_dialog(title, 580, 540, true, close))
    visibility_dialog_body(settings, app.project_dialogs.project_data.category_colors,
                           draft->hidden_categories, app.dialogs.project.category_search, counts,
                           matches, result);
  // Dear ImGui wants an End for each Begin even when the window's contents are skipped, so this
  // stays outside the condition.
  ImGui::End();
  if (result.colours_changed || result.rules_changed) view_settings_changed(app);
  // The index refers to the list as it was drawn, and nothing above has changed that list.
  // Deleting before adding also frees the deleted rule's name for the new one.
  if (result.delete_rule) delete_filter_rule(app, *result.delete_rule);
  if (result.add_rule) add_filter_rule(app);
  // Has to come before the reset below, because apply_visibility_draft does nothing once the draft
  // is gone.
  if (result.ok || result.apply) apply_visibility_draft(app);
  // The close box and Escape leave as "Отмена" does.
  if (result.ok || result.cancel || close) {
    flags.visibility = false;
    draft.reset();
  }
}

void view_templates_window(App& app) {
  DialogFlags& flags = app.dialogs.project.flags;
  if (!flags.view_templates) return;
  if (!app.model) {
    flags.view_templates = false;
    return;
  }
  ViewFilterDialogState& settings = app.project_dialogs.view_settings;
  const std::vector<ViewTemplate> builtin = builtin_view_templates();
  ViewTemplatesDialogResult result;
  if (begin_project_dialog(tr("Шаблоны видов (View Templates)"), 560, 420, true, result.close))
    view_templates_dialog_body(builtin, settings.templates, settings.template_name, result);
  ImGui::End();
  // Applying a template also closes the window, while saving one leaves it open with the new
  // template in the list.
  if (result.apply) {
    apply_view_template(app, *result.apply);
    result.close = true;
  }
  if (result.save) save_view_template(app);
  if (result.close) flags.view_templates = false;
}

void object_styles_window(App& app) {
  DialogFlags& flags = app.dialogs.project.flags;
  if (!flags.object_styles) return;
  if (!app.model) {
    flags.object_styles = false;
    return;
  }
  // No view is passed, so the whole model is counted, whatever the active tab shows.
  const CategoryCounts counts = category_counts(*app.model, std::nullopt);
  ObjectStylesDialogResult result;
  if (begin_project_dialog(tr("Стили объектов (Object Styles)"), 460, 420, true, result.close))
    object_styles_dialog_body(counts, app.project_dialogs.project_data.category_colors, result);
  ImGui::End();
  if (result.colours_changed) view_settings_changed(app);
  if (result.select) select_category_elements(app, *result.select);
  if (result.close) flags.object_styles = false;
}

void work_plane_window(App& app) {
  DialogFlags& flags = app.dialogs.project.flags;
  if (!flags.work_plane) return;
  if (!app.model) {
    flags.work_plane = false;
    return;
  }
  std::vector<std::string> labels;
  // One label per level in the model's order, so the position picked in the list serves directly
  // as the level index. 304.8 is the number of millimetres in a foot: an elevation of 10.0 is
  // passed on as 3048.
  for (const Level& level : app.model->levels)
    labels.push_back(level.name + "  (" + format_length(app.model->unit, level.elevation * 304.8) +
                     ")");
  WorkPlaneDialogResult result;
  if (begin_project_dialog(tr("Рабочая плоскость (Work Plane)"), 340, 300, false, result.close))
    work_plane_dialog_body(labels, app.model->show_workplane,
                           app.project_dialogs.view_settings.annot.workplane_step_mm, result);
  ImGui::End();
  if (result.level) {
    // Clears the window's flag itself, which is why the close request need not be looked at
    // afterwards.
    choose_work_plane_level(app, *result.level);
    return;
  }
  if (result.close) flags.work_plane = false;
}

}  // namespace dorvek
