/*
 * Draws the project parameters dialog: a row of tools with a search, a creation form that can be
 * hidden, and a grid of the parameter definitions that match. project_params_dialog_body runs
 * these in order and builds the grid rows last, so a search or a tick made in a frame already
 * shapes the grid drawn in it. Inputs live in the caller's form object, while button requests are
 * raised as flags in the result and never cleared here. The two choice tables feed both the combo
 * boxes and the public lookups, and the row building and the completeness check work without
 * ImGui.
 */
#include "src/app/dialogs/project_params_body.hpp"

#include <algorithm>
#include <array>
#include <map>

#include <imgui.h>

#include "src/app/dialogs/dialog_widgets.hpp"
#include "src/app/properties/text_field.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/category_caption.hpp"
#include "src/model/param_text/param_info.hpp"
#include "src/model/project_param_standard.hpp"
#include "src/ui/item_labels.hpp"

namespace dorvek {
namespace {

// The first entry doubles as the fallback of param_group_choice_label, and its id is the one a new
// form starts with, so reordering the table changes both relations. The labels are source texts,
// translated only when shown.
constexpr std::array<ParamGroupChoice, 13> kGroups{{
    {-5000175, "Данные"},
    {-5000123, "Текст"},
    {-5000173, "Общие"},
    {-5000161, "Результаты расчёта"},
    {-5000100, "Идентификация"},
    {-5000101, "Размеры"},
    {-5000119, "Зависимости"},
    {-5000103, "Конструкция"},
    {-5000112, "Несущие конструкции"},
    {-5000105, "Материалы и отделка"},
    {-5000104, "Графика"},
    {-5000131, "Параметры IFC"},
    {-1, "Прочее"},
}};

// The form refers to a row by its index and starts at 0. The text type has to stay first to agree
// with param_spec_of_choice, which answers kTextSpec for an index past the end.
constexpr std::array<ParamSpecChoice, 7> kSpecs{{
    {"Текст", kTextSpec},
    {"Да / Нет (флажок)", "autodesk.spec:spec.bool-1.0.0"},
    {"Длина (мм)", "autodesk.spec.aec:length-2.0.0"},
    {"Площадь (м²)", "autodesk.spec.aec:area-2.0.0"},
    {"Объем (м³)", "autodesk.spec.aec:volume-2.0.0"},
    {"Число", "autodesk.spec.aec:number-1.0.0"},
    {"Целое", "autodesk.spec:spec.int64-1.0.0"},
}};

// Past this many bound categories the grid names their count instead of
// listing them: a parameter bound to every main category would fill the row.
constexpr std::size_t kListedCategories = 9;

// Channels are written as 0 to 255 divided by 255, since ImVec4 colours run from 0 to 1.
const ImVec4 kGroupColour{0 / 255.0f, 115 / 255.0f, 217 / 255.0f, 1.0f};
const ImVec4 kCaptionColour{89 / 255.0f, 105 / 255.0f, 117 / 255.0f, 1.0f};

std::string text(std::string_view key) { return std::string(tr(key)); }

// Compares bytes exactly, so the caller lowers the case of both sides first. An empty needle is
// found in any text.
bool contains(const std::string& haystack, std::string_view needle) {
  return haystack.find(needle) != std::string::npos;
}

void tool_row(ProjectParamsForm& form, ProjectParamsDialogResult& result) {
  ImGui::TextUnformatted(text("Поиск:").c_str());
  ImGui::SameLine();
  text_field("##params_search", form.search, tr("ADSK, Огнестойкость, Этаж…"), 170);
  describe_item(tr("ADSK, Огнестойкость, Этаж…"));
  ImGui::SameLine();
  // The button toggles: a second press hides the form, and the inputs stay in `form` for the next
  // time.
  if (dialog_button(tr("+ Новый параметр…"))) form.form_open = !form.form_open;
  ImGui::SameLine();
  if (dialog_button(tr("Загрузить стандарт ADSK (RU)"))) result.load_standard = true;
  // IsItemHovered asks about the item drawn last, so this must stay directly behind the load
  // button.
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("%s", text("Добавить 23 стандартных русских общих параметра ADSK/BIM "
                                 "(ADSK_Позиция, ADSK_Этаж, Огнестойкость, Элемент АИ и др.)")
                                .c_str());
  const std::string info = text("Сведения о проекте…");
  // The width is needed before the button is drawn in order to align its right edge: the text plus
  // the frame padding on both sides.
  const float width = ImGui::CalcTextSize(info.c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
  // At the row's right end, or just after the last button when it is narrow.
  const float after =
      ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + ImGui::GetStyle().ItemSpacing.x;
  // With the content ending at 600 and a button 150 wide, it starts at 450; if the previous button
  // and the spacing reach 470, it starts there and does not overlap.
  ImGui::SameLine(std::max(after, ImGui::GetWindowContentRegionMax().x - width));
  if (dialog_button(info)) result.project_info = true;
}

void group_combo(ProjectParamsForm& form) {
  ImGui::SetNextItemWidth(170);
  // EndCombo may only follow a BeginCombo that returned true, so a closed list leaves here. An id
  // missing from the table shows the first group's label and stays in the form until the user
  // picks another.
  if (!ImGui::BeginCombo("##new_param_grp",
                         std::string(param_group_choice_label(form.new_group_id)).c_str()))
    return;
  for (const ParamGroupChoice& choice : kGroups)
    if (ImGui::Selectable(text(choice.label).c_str(), choice.group_id == form.new_group_id))
      form.new_group_id = choice.group_id;
  ImGui::EndCombo();
}

void spec_combo(ProjectParamsForm& form) {
  // Corrects only what is displayed: an index of 9 shows row 0 while the form keeps 9.
  // param_spec_of_choice falls back to the same type, so the caption and the lookup agree.
  const std::size_t shown = form.new_spec_index < kSpecs.size() ? form.new_spec_index : 0;
  ImGui::SetNextItemWidth(150);
  if (!ImGui::BeginCombo("##new_param_spec", text(kSpecs[shown].label).c_str())) return;
  for (std::size_t i = 0; i < kSpecs.size(); ++i)
    if (ImGui::Selectable(text(kSpecs[i].label).c_str(), i == form.new_spec_index))
      form.new_spec_index = i;
  ImGui::EndCombo();
}

void creation_form(ProjectParamsForm& form, ProjectParamsDialogResult& result) {
  // ImGui wants EndChild even when BeginChild returns false, hence the call before the early
  // return.
  if (!ImGui::BeginChild("params_form", {0, 178}, true)) {
    ImGui::EndChild();
    return;
  }
  ImGui::TextUnformatted(text("Создание параметра проекта / общего параметра").c_str());
  ImGui::TextUnformatted(text("Имя:").c_str());
  ImGui::SameLine();
  text_field("##new_param_name", form.new_name, tr("Например: ADSK_Позиция или Ар Отделка"), 210);
  describe_item(tr("Например: ADSK_Позиция или Ар Отделка"));
  ImGui::SameLine();
  ImGui::TextUnformatted(text("Группа:").c_str());
  ImGui::SameLine();
  group_combo(form);
  ImGui::SameLine();
  ImGui::TextUnformatted(text("Тип данных:").c_str());
  ImGui::SameLine();
  spec_combo(form);

  // Both radio buttons are drawn from the one flag, so exactly one of them is on at a time.
  if (ImGui::RadioButton(text("Экземпляр").c_str(), form.new_is_instance))
    form.new_is_instance = true;
  ImGui::SameLine();
  if (ImGui::RadioButton(text("Тип").c_str(), !form.new_is_instance)) form.new_is_instance = false;
  ImGui::SameLine();
  ImGui::TextUnformatted(text("Подсказка:").c_str());
  ImGui::SameLine();
  text_field("##new_param_hint", form.new_hint, tr("Описание параметра (необязательно)"), 240);
  ImGui::SameLine();
  // Inserting into the set keeps what is already ticked and ignores duplicates. Clearing empties
  // the whole set, including any id that has no box below.
  if (dialog_button(tr("Все категории")))
    form.new_categories.insert(kMainParamCategories.begin(), kMainParamCategories.end());
  ImGui::SameLine();
  if (dialog_button(tr("Снять все"))) form.new_categories.clear();

  const float right = ImGui::GetWindowContentRegionMax().x;
  for (std::size_t i = 0; i < kMainParamCategories.size(); ++i) {
    const std::int64_t id = kMainParamCategories[i];
    const std::string caption = category_caption(id);
    // The set is the record of the ticks; Checkbox needs a bool to write to, so a copy is made on
    // each frame and carried back on a click. The two buttons above have already run, so the boxes
    // show their effect at once.
    bool ticked = form.new_categories.contains(id);
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::Checkbox(caption.c_str(), &ticked)) {
      if (ticked)
        form.new_categories.insert(id);
      else
        form.new_categories.erase(id);
    }
    describe_item(caption, true, ticked);
    ImGui::PopID();
    // The boxes wrap as the window's width requires.
    if (i + 1 < kMainParamCategories.size()) {
      // Predicts where the next box would end, from the current item's right edge plus spacing,
      // caption, box and inner spacing. In a window at x 100, 500 + 8 + 90 + 20 + 4 = 622 is 522
      // inside the window: it stays on this line if the content ends at 600 and wraps if it ends
      // at 500. The window position is subtracted because item rectangles are in screen
      // coordinates and `right` is not.
      const float next =
          ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x +
          ImGui::CalcTextSize(category_caption(kMainParamCategories[i + 1]).c_str()).x +
          ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x;
      if (next - ImGui::GetWindowPos().x < right) ImGui::SameLine();
    }
  }

  if (dialog_button(tr("Добавить в проект"), project_param_form_complete(form)))
    result.create = true;
  ImGui::SameLine();
  // Takes effect on the next frame; the rest of the form is still drawn in this one, and its
  // inputs are kept.
  if (dialog_button(tr("Скрыть"))) form.form_open = false;
  ImGui::EndChild();
}

void grid(const std::vector<ProjectParamGridRow>& rows) {
  // Set before the table begins so that the whole table uses it, and popped outside the condition
  // so that push and pop match even when no table is drawn.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {12, 4});
  if (ImGui::BeginTable("proj_params_grid", 5,
                        ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
    for (std::string_view head : {"Параметр", "Группа", "Тип данных", "Область", "Категории"}) {
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(text(head).c_str());
    }
    for (const ProjectParamGridRow& row : rows) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(row.caption.c_str());
      describe_item(row.caption);
      // The text goes through "%s" because a description may contain percent signs, which would
      // otherwise be read as format directives.
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", row.tooltip.c_str());
      ImGui::TableNextColumn();
      ImGui::TextColored(kGroupColour, "%s", row.group.c_str());
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(row.data_type.c_str());
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(row.scope.c_str());
      ImGui::TableNextColumn();
      ImGui::TextColored(kCaptionColour, "%s", row.categories.c_str());
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

}  // namespace

// The span refers to a table with static storage, so callers may keep it.
std::span<const ParamGroupChoice> param_group_choices() { return kGroups; }

std::string_view param_group_choice_label(std::int64_t group_id) {
  for (const ParamGroupChoice& choice : kGroups)
    if (choice.group_id == group_id) return tr(choice.label);
  // Only ids missing from the table get here; -1 has an entry of its own and yields "Прочее".
  return tr(kGroups.front().label);
}

std::span<const ParamSpecChoice> param_spec_choices() { return kSpecs; }

std::string_view param_spec_of_choice(std::size_t index) {
  return index < kSpecs.size() ? kSpecs[index].spec_type_id : kTextSpec;
}

// Keeps the order of `definitions`. The search runs on the finished row, so it matches the
// translated texts the user sees, and also the type id, which the grid shows only in the tooltip.
std::vector<ProjectParamGridRow> project_param_grid_rows(
    const ParamDefinitionList& definitions, std::span<const quelmar::ParamBindingMeta> bindings,
    bool only_bound, std::string_view filter) {
  // Grouping the bindings once leaves one lookup per definition instead of a scan of all bindings.
  // The pointers refer into `bindings`, and a binding whose parameter has no definition produces
  // no row.
  std::map<std::int64_t, std::vector<const quelmar::ParamBindingMeta*>> bound;
  for (const quelmar::ParamBindingMeta& binding : bindings)
    bound[binding.param_id].push_back(&binding);
  // Both sides are lowered, so "ЭТАЖ " finds "ADSK_Этаж". A search of blanks becomes an empty
  // term, which filters nothing.
  const std::string term = to_lower_unicode(trim_unicode_whitespace(filter));
  std::vector<ProjectParamGridRow> rows;
  for (const auto& [id, def] : definitions) {
    const auto found = bound.find(id);
    // A count above 0 also proves that `found` is not the end iterator; the branch that
    // dereferences it relies on this.
    const std::size_t count = found == bound.end() ? 0 : found->second.size();
    if (only_bound && count == 0) continue;
    ProjectParamGridRow row;
    row.id = id;
    row.caption = def.caption;
    row.tooltip = def.description + "\n" + def.type_id;
    row.group = std::string(param_group_label(param_group_for_group_id(def.group_id)));
    row.data_type = std::string(value_kind_label(value_kind_from_spec(def.spec_type_id)));
    if (count == 0) {
      row.scope = text("Семейство");
      row.categories = "—";
    } else {
      const auto& own = found->second;
      // A single instance binding decides: two type bindings and one instance binding give
      // "Экземпляр".
      row.scope = std::ranges::any_of(own, &quelmar::ParamBindingMeta::is_instance)
                      ? text("Экземпляр")
                      : text("Тип");
      // Nine bindings are still listed by name, ten become "Все основные (10 кат.)". The search
      // sees this shortened text too, so a category's name does not match such a row through this
      // column.
      if (count > kListedCategories) {
        row.categories = tr_format("Все основные ({0} кат.)", count);
      } else {
        for (const quelmar::ParamBindingMeta* binding : own) {
          if (!row.categories.empty()) row.categories += ", ";
          row.categories += category_caption(binding->category_id);
        }
      }
    }
    // A row is dropped only when all four texts miss the term.
    if (!term.empty() && !contains(to_lower_unicode(row.caption), term) &&
        !contains(to_lower_unicode(row.group), term) &&
        !contains(to_lower_unicode(row.categories), term) &&
        !contains(to_lower_unicode(def.type_id), term))
      continue;
    rows.push_back(std::move(row));
  }
  return rows;
}

// A name of blanks counts as missing, and one ticked category is enough. The group and the data
// type start with a choice, so they need no test.
bool project_param_form_complete(const ProjectParamsForm& form) {
  return !trim_unicode_whitespace(form.new_name).empty() && !form.new_categories.empty();
}

void project_params_dialog_body(ProjectParamsForm& form, const ParamDefinitionList& definitions,
                                std::span<const quelmar::ParamBindingMeta> bindings,
                                ProjectParamsDialogResult& result) {
  tool_row(form, result);
  // Read after tool_row, so a click on its button opens or hides the form in the same frame.
  if (form.form_open) creation_form(form, result);
  ImGui::Separator();
  ImGui::Checkbox(text("Только привязанные параметры проекта").c_str(), &form.only_bound);
  describe_item(tr("Только привязанные параметры проекта"), true, form.only_bound);
  ImGui::Separator();
  // These totals cover all definitions and bindings, whatever the search and the checkbox leave in
  // the grid.
  dialog_caption(tr_format("Всего определений: {0}  ·  Привязок к категориям: {1}",
                           definitions.size(), bindings.size()));
  const std::vector<ProjectParamGridRow> rows =
      project_param_grid_rows(definitions, bindings, form.only_bound, form.search);
  // Keeps 40 pixels for the closing row and holds the grid between 80 and 340: 300 available gives
  // 260, 100 gives 80 and 600 gives 340.
  const float height = std::clamp(ImGui::GetContentRegionAvail().y - 40.0f, 80.0f, 340.0f);
  if (ImGui::BeginChild("params_grid_scroll", {0, height}, false)) grid(rows);
  ImGui::EndChild();
  ImGui::Separator();
  if (dialog_button(tr("Закрыть"))) result.close = true;
}

}  // namespace dorvek
