/*
 * Narrows the selection by category, selects elements by typed codes and edits the project's
 * global parameters. Each window function is called per frame: it returns at once if its flag is
 * off, lets a dialog body fill a result, ends the ImGui window and only then acts on the result.
 * Typed text, ticked categories and open flags last between frames in app.dialogs.project, while
 * the parameters themselves belong to the project data. Code here that replaces the selection also
 * raises app.selection_revision.
 */
#include "src/app/application/selection_dialogs_host.hpp"

#include <set>
#include <string>
#include <vector>

#include <imgui.h>

#include "src/app/application/app.hpp"
#include "src/app/application/model_filter_element.hpp"
#include "src/app/application/project_dialogs_host.hpp"
#include "src/app/dialogs/dialog_names.hpp"
#include "src/app/dialogs/element_codes.hpp"
#include "src/app/dialogs/selection_dialog_bodies.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

const Element* element_of(const Model& model, std::int64_t id) {
  const auto it = model.elements.find(id);
  return it == model.elements.end() ? nullptr : &it->second;
}

// Null means that no saved view restricts what is visible: there is no model, the active view is
// of another kind, or the saved view carries no visibility of its own. Otherwise the pointer
// reaches into app.model->views_3d and is good only while that list is unchanged.
const SavedViewVisibility* active_saved_visibility(const App& app) {
  const std::optional<ViewRef> view = app.active_view();
  if (!app.model || !view || view->kind != ViewRef::Kind::SavedView) return nullptr;
  for (const View3DDef& saved : app.model->views_3d)
    if (saved.id == view->value && saved.source_visibility) return &*saved.source_visibility;
  return nullptr;
}

}  // namespace

// Counts the selection as it stands now; selected ids that the model no longer holds are left out.
CategoryCounts selected_category_counts(const App& app) {
  CategoryCounts counts;
  if (!app.model) return counts;
  for (const std::int64_t id : app.selection)
    if (const Element* element = element_of(*app.model, id))
      ++counts[ModelFilterElement(*app.model, *element).category_label()];
  return counts;
}

// Closing needs no model or selection, so it is handled before either is checked.
void toggle_selection_filter(App& app) {
  ProjectDialogsState& state = app.dialogs.project;
  if (state.flags.selection_filter) {
    state.flags.selection_filter = false;
    return;
  }
  if (!app.model) return;
  if (app.selection.empty()) {
    app.status = std::string(tr("Сначала выберите элементы."));
    return;
  }
  // The ticks are set up once, on opening. The window recounts the categories in each frame but
  // keeps what the user has ticked.
  state.kept_categories = hide_every_category(selected_category_counts(app));
  state.flags.selection_filter = true;
}

void apply_selection_filter(App& app) {
  if (!app.model) return;
  const std::set<std::string>& kept = app.dialogs.project.kept_categories;
  // Ids the model does not hold drop out together with the elements of unticked categories.
  std::set<std::int64_t> remaining;
  for (const std::int64_t id : app.selection)
    if (const Element* element = element_of(*app.model, id))
      if (kept.contains(ModelFilterElement(*app.model, *element).category_label()))
        remaining.insert(id);
  app.selection = std::move(remaining);
  ++app.selection_revision;
  app.status = tr_format("После фильтра выбрано: {0}", app.selection.size());
}

void select_by_codes(App& app) {
  if (!app.model) return;
  ProjectDialogsState& state = app.dialogs.project;
  const ElementCodes codes = parse_element_codes(state.element_codes);
  const SavedViewVisibility* saved = active_saved_visibility(app);
  std::set<std::int64_t> chosen;
  std::uint64_t hidden = 0;
  std::uint64_t missing = 0;
  for (const std::int64_t id : codes.ids) {
    if (element_of(*app.model, id)) {
      // Without a saved view's visibility, any element in the model can be chosen. For one
      // visible, one hidden and one unknown code, `chosen`, `hidden` and `missing` each end at 1,
      // and the visible element is still selected.
      if (!saved || App::element_visible_in_view(*app.model, saved, id))
        chosen.insert(id);
      else
        ++hidden;
    } else if (app.model->historical_elements.contains(id)) {
      // An element of an earlier phase shows only in a saved view that
      // shows it; none of the views the editor draws does.
      ++hidden;
    } else {
      ++missing;
    }
  }
  const std::string hidden_note = tr_format("Скрыто исходным видом: {0}.", hidden);
  // With nothing to select, the old selection, the typed codes and the open window all stay, so
  // the user can correct the input.
  if (chosen.empty()) {
    std::string text;
    if (missing > 0 || codes.invalid > 0)
      text = tr_format("Элементы не найдены. Отсутствуют в модели: {0}. Некорректных кодов: {1}.",
                       missing, codes.invalid);
    else if (hidden == 0)
      text = std::string(tr("Введите хотя бы один код элемента."));
    if (hidden > 0) text += (text.empty() ? "" : " ") + hidden_note;
    app.status = std::move(text);
    return;
  }
  const std::size_t selected = chosen.size();
  app.selection = std::move(chosen);
  ++app.selection_revision;
  std::string text = tr_format("Выбрано элементов: {0}.", selected);
  if (missing > 0 || codes.invalid > 0)
    text += " " + tr_format("Отсутствуют в модели: {0}. Некорректных кодов: {1}.", missing,
                            codes.invalid);
  if (hidden > 0) text += " " + hidden_note;
  app.status = std::move(text);
  // The codes are cleared and the window closes only after something was selected.
  state.element_codes.clear();
  state.flags.select_by_code = false;
}

void add_global_param(App& app) {
  ProjectDialogsState& state = app.dialogs.project;
  std::vector<GlobalParam>& params = app.project_dialogs.project_data.global_params;
  // A blank name is passed over without a message; a name that fails the check below gets one.
  if (trim_unicode_whitespace(state.new_global_name).empty()) return;
  std::vector<std::string> names;
  for (const GlobalParam& param : params) names.push_back(param.name);
  if (const NameProblem problem = dialog_name_problem(state.new_global_name, names);
      problem != NameProblem::None) {
    app.status = dialog_name_refusal(problem, tr("Глобальный параметр"));
    return;
  }
  params.push_back({std::string(trim_unicode_whitespace(state.new_global_name)),
                    std::string(trim_unicode_whitespace(state.new_global_value)),
                    std::string(trim_unicode_whitespace(state.new_global_unit)),
                    {}});
  state.new_global_name.clear();
  state.new_global_value.clear();
  // The name is read back from the stored entry because the input field has just been cleared.
  app.status = tr_format("Добавлен глобальный параметр «{0}».", params.back().name);
}

void remove_global_param(App& app, std::size_t index) {
  std::vector<GlobalParam>& params = app.project_dialogs.project_data.global_params;
  // An index past the end is ignored, since erasing there would be undefined.
  if (index < params.size()) params.erase(params.begin() + static_cast<std::ptrdiff_t>(index));
}

void selection_filter_window(App& app) {
  ProjectDialogsState& state = app.dialogs.project;
  if (!state.flags.selection_filter) return;
  if (!app.model) {
    state.flags.selection_filter = false;
    return;
  }
  const CategoryCounts counts = selected_category_counts(app);
  SelectionFilterResult result;
  bool close = false;
  if (begin_project_dialog(tr("Фильтр выбора"), 340, 320, true, close))
    selection_filter_body(counts, state.kept_categories, result);
  // ImGui wants End after each Begin, even when Begin reports that the contents need no drawing,
  // so this stays outside the condition.
  ImGui::End();
  if (result.ok) apply_selection_filter(app);
  if (result.ok || result.cancel || close) state.flags.selection_filter = false;
}

void select_by_code_window(App& app) {
  ProjectDialogsState& state = app.dialogs.project;
  if (!state.flags.select_by_code) return;
  SelectByCodeResult result;
  bool close = false;
  if (begin_project_dialog(tr("Выбор по коду"), 380, 130, false, close))
    select_by_code_body(state.element_codes, result);
  ImGui::End();
  // Cancelling comes before OK and discards the typed codes. On OK, select_by_codes itself decides
  // whether the window closes.
  if (result.cancel || close) {
    state.element_codes.clear();
    state.flags.select_by_code = false;
    return;
  }
  if (result.ok) select_by_codes(app);
}

void global_params_window(App& app) {
  ProjectDialogsState& state = app.dialogs.project;
  if (!state.flags.global_params) return;
  if (!app.model) {
    state.flags.global_params = false;
    return;
  }
  GlobalParamsResult result;
  if (begin_project_dialog(tr("Глобальные параметры (Global Parameters)"), 560, 380, true,
                           result.close))
    global_params_body(app.project_dialogs.project_data.global_params, state.new_global_name,
                       state.new_global_value, state.new_global_unit, result);
  ImGui::End();
  // The list changes only after the body has finished drawing it. Removal goes first, so its index
  // still refers to the list the user saw.
  if (result.remove) remove_global_param(app, *result.remove);
  if (result.add) add_global_param(app);
  if (result.close) state.flags.global_params = false;
}

}  // namespace dorvek
