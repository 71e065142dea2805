/*
 * Draws the units, levels, project information and phases dialogs with Dear ImGui, building the
 * widgets anew from the caller's data on each frame. Text fields, combo boxes and the slider write
 * straight into the objects passed in, while button clicks become requests in a result struct. The
 * bodies only raise flags or fill slots in a result and never clear them, so a result reused
 * across frames would repeat old requests. The row lists are read-only here, which keeps them
 * valid while a body loops over them.
 */
#include "src/app/dialogs/project_dialog_bodies.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include <imgui.h>

#include "src/app/dialogs/level_entry.hpp"
#include "src/app/dialogs/unit_choices.hpp"
#include "src/app/properties/text_field.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/ui/item_labels.hpp"

namespace dorvek {
namespace {

const ImVec4 kCaption{89 / 255.0f, 105 / 255.0f, 117 / 255.0f, 1.0f};

// ImGui reads null-terminated strings, which a string_view does not promise. The temporary copy
// lives to the end of the full expression, long enough for the call it is passed to.
std::string label(std::string_view text) { return std::string(text); }

// A combo box over `choices` (source texts) that stores the chosen source
// text; an unknown stored text shows the first choice and sets `unknown`.
void unit_combo(const char* id, UnitRow row, std::string& stored, bool& unknown) {
  const auto choices = unit_row_choices(row);
  const std::optional<std::size_t> current = unit_choice_index(row, stored);
  // Raised but never lowered, so one flag can collect the outcome of several rows and the note
  // under the grid appears once.
  if (!current) unknown = true;
  const std::size_t shown = current.value_or(0);
  ImGui::SetNextItemWidth(200);
  if (ImGui::BeginCombo(id, label(tr(choices[shown])).c_str())) {
    // An empty `current` equals no index, so for an unknown unit the closed box shows choice 0 but
    // the open list marks nothing. Picking choice 0 then does store it.
    for (std::size_t i = 0; i < choices.size(); ++i)
      if (ImGui::Selectable(label(tr(choices[i])).c_str(), current == i))
        stored = std::string(choices[i]);
    ImGui::EndCombo();
  }
}

}  // namespace

// Only a change of the length unit is reported through the result. The other units and the
// decimals are written to `units` without a flag.
void units_dialog_body(LengthUnit& length, ProProjectUnits& units, UnitsDialogResult& result) {
  ImGui::TextColored(kCaption, "%s", label(tr("Дисциплина: Общие (ГОСТ / СИ)")).c_str());
  bool unknown = false;
  if (ImGui::BeginTable("pro_units_grid", 2)) {
    // Leaves the cursor in the second column, so the widget drawn right after the call lands
    // beside its caption.
    const auto row = [](std::string_view key) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(label(key).c_str());
      ImGui::TableNextColumn();
    };
    row(tr("Длина"));
    // The position in this table is cast to and from LengthUnit, so the order has to follow the
    // enumerator values, and a new unit needs its entry at its own value.
    constexpr std::array<std::string_view, 4> kLengths{"Миллиметры (мм)", "Сантиметры (см)",
                                                       "Метры (м)", "Футы (фт)"};
    // A value past the table, say 7, shows the first caption instead of reading out of bounds.
    // `length` itself keeps that value until the user picks an entry.
    const auto current = static_cast<std::size_t>(length);
    ImGui::SetNextItemWidth(200);
    if (ImGui::BeginCombo("##u_len", label(tr(kLengths[current < 4 ? current : 0])).c_str())) {
      for (std::size_t i = 0; i < kLengths.size(); ++i)
        if (ImGui::Selectable(label(tr(kLengths[i])).c_str(), i == current) && i != current) {
          length = static_cast<LengthUnit>(i);
          result.length_changed = true;
        }
      ImGui::EndCombo();
    }
    row(tr("Площадь"));
    unit_combo("##u_area", UnitRow::Area, units.area_unit, unknown);
    row(tr("Объем"));
    unit_combo("##u_vol", UnitRow::Volume, units.volume_unit, unknown);
    row(tr("Угол"));
    unit_combo("##u_ang", UnitRow::Angle, units.angle_unit, unknown);
    row(tr("Уклон"));
    unit_combo("##u_slope", UnitRow::Slope, units.slope_unit, unknown);
    row(tr("Округление (знаков после запятой)"));
    // The slider works on a capped copy: a stored 5 is shown as 3 but stays 5 until the user moves
    // the slider, because the value is written back only when SliderInt reports an edit.
    int decimals = units.decimals > 3 ? 3 : units.decimals;
    ImGui::SetNextItemWidth(200);
    if (ImGui::SliderInt("##u_dec", &decimals, 0, 3))
      units.decimals = static_cast<std::uint8_t>(decimals);
    ImGui::EndTable();
  }
  // Has to come after the combo boxes, since they set the flag while being drawn.
  if (unknown)
    ImGui::TextColored(
        kCaption, "%s",
        label(tr("Единица проекта не из списка: показана единица по умолчанию.")).c_str());
  if (ImGui::Button(label(tr("ОК")).c_str())) result.close = true;
}

// A click on a row records the level's own index, not its position in `rows`, so the list may be
// sorted or filtered without changing what a button refers to.
void levels_dialog_body(const std::vector<LevelRow>& rows, ProjectDialogsState& state,
                        LevelsDialogResult& result) {
  // Position 0 wraps at the right edge of the window. The setting holds until it is popped, so a
  // missing pop would affect the texts drawn later.
  ImGui::PushTextWrapPos(0);
  ImGui::TextColored(
      kCaption, "%s",
      label(tr("Высотные отметки, создание новых уровней и быстрый переход к планам этажей / "
               "потолков:"))
          .c_str());
  ImGui::PopTextWrapPos();
  // Reserves 150 pixels below the list for the add row and the close button, with at least 80 for
  // the list: 400 available gives 250, while 200 gives 80 rather than 50.
  const float list_height = std::max(ImGui::GetContentRegionAvail().y - 150.0f, 80.0f);
  if (ImGui::BeginChild("pro_levels_scroll", {0, list_height}, true)) {
    if (ImGui::BeginTable("pro_levels_grid", 5)) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(label(tr("Уровень")).c_str());
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(label(tr("Отметка")).c_str());
      for (const LevelRow& level : rows) {
        // The button captions are the same in each row, and ImGui derives a widget's identity from
        // its caption. The index on the ID stack is what tells the rows apart, so it must be
        // unique.
        ImGui::PushID(static_cast<int>(level.index));
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(level.label.c_str());
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(level.elevation.c_str());
        ImGui::TableNextColumn();
        if (ImGui::SmallButton(label(tr("План")).c_str()))
          result.open_view.emplace(level.index, false);
        ImGui::TableNextColumn();
        if (ImGui::SmallButton(label(tr("Потолок (RCP)")).c_str()))
          result.open_view.emplace(level.index, true);
        ImGui::TableNextColumn();
        if (ImGui::SmallButton(label(tr("Переименовать")).c_str())) result.rename = level.index;
        ImGui::PopID();
      }
      ImGui::EndTable();
    }
  }
  // Stands outside the condition because ImGui wants EndChild even when BeginChild returned false,
  // unlike EndTable, which may only follow a successful BeginTable.
  ImGui::EndChild();
  ImGui::Separator();
  ImGui::TextUnformatted(label(tr("Создать рабочий уровень DOR.VEK")).c_str());
  ImGui::PushTextWrapPos(0);
  ImGui::TextColored(
      kCaption, "%s",
      label(tr("Рабочий план сохраняется в файле RVT и открывается в DOR.VEK. В Revit "
               "2023 сохраняйте отдельную копию. При сохранении Revit удаляет рабочий "
               "уровень DOR.VEK, стены остаются на своей высоте."))
          .c_str());
  ImGui::PopTextWrapPos();
  ImGui::TextUnformatted(label(tr("Имя:")).c_str());
  ImGui::SameLine();
  text_field("##new_level_name", state.new_level_name, {}, 150);
  ImGui::SameLine();
  ImGui::TextUnformatted(label(tr("Отметка (мм):")).c_str());
  ImGui::SameLine();
  text_field("##new_level_elevation", state.new_level_elevation, {}, 90);
  ImGui::SameLine();
  if (ImGui::Button(label(tr("Добавить")).c_str())) {
    // "3300,5" requests a level at 3300.5, while "abc" raises bad_elevation and requests nothing.
    // The name is passed on as typed, neither trimmed nor tested for being empty, and the typed
    // texts stay in `state`.
    if (const std::optional<double> mm = parse_level_elevation_mm(state.new_level_elevation))
      result.create.emplace(std::string(state.new_level_name), *mm);
    else
      result.bad_elevation = true;
  }
  if (ImGui::Button(label(tr("Закрыть")).c_str())) result.close = true;
}

// Typing edits `info` directly, so the two buttons differ only in the `apply` flag; neither copies
// nor restores a text here.
void project_info_dialog_body(ProProjectInfo& info, ProjectInfoResult& result) {
  // Pairs each caption with a pointer into `info`, so one loop can draw and edit all the fields.
  // The pointers are made anew on each call and do not outlive it.
  const std::array<std::pair<std::string_view, std::string*>, 8> rows{{
      {tr("Организация"), &info.org},
      {tr("Наименование проекта"), &info.name},
      {tr("Номер проекта / шифр"), &info.number},
      {tr("Заказчик"), &info.client},
      {tr("Адрес объекта"), &info.address},
      {tr("Статус / Стадия"), &info.status},
      {tr("Дата выпуска"), &info.date},
      {tr("ГИП / Автор"), &info.gip},
  }};
  if (ImGui::BeginTable("proj_info_grid", 2)) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // The fields share the ID "##info", so without the row number ImGui would take them for one
      // widget and mix up their focus and editing state.
      ImGui::PushID(static_cast<int>(i));
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(label(rows[i].first).c_str());
      ImGui::TableNextColumn();
      text_field("##info", *rows[i].second, {}, 240);
      // The field is named by its row's caption, so that a screen test
      // types into it as a user does.
      describe_item(rows[i].first);
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  if (ImGui::Button(label(tr("Применить")).c_str())) result.apply = result.close = true;
  describe_item(tr("Применить"));
  ImGui::SameLine();
  if (ImGui::Button(label(tr("Отмена")).c_str())) result.close = true;
  describe_item(tr("Отмена"));
}

}  // namespace dorvek

namespace dorvek {

std::string phase_filter_label(PhaseFilter filter) {
  switch (filter) {
    case PhaseFilter::ShowAll: return std::string(tr("Показать все"));
    case PhaseFilter::ShowPreviousAndNew: return std::string(tr("Показать предыдущую и новую"));
    case PhaseFilter::ShowNewOnly: return std::string(tr("Только выбранная стадия"));
    case PhaseFilter::ShowComplete: return std::string(tr("Показать завершённые"));
  }
  // Reached only by a value that is none of the enumerators, for instance one cast from a number;
  // it is labelled like ShowAll.
  return std::string(tr("Показать все"));
}

// The filter and the view phase are edited in place and share the `filter_changed` flag. Adding
// and removing a phase are only requested, so the table shows the outcome once the caller passes
// new rows.
void phases_dialog_body(const std::vector<PhaseRow>& rows, ProjectDialogsState& state,
                        PhaseFilter& filter, std::optional<std::int64_t>& view_phase,
                        PhasesDialogResult& result) {
  const ImVec4 caption{89 / 255.0f, 105 / 255.0f, 117 / 255.0f, 1.0f};
  ImGui::TextColored(caption, "%s",
                     std::string(tr("Последовательность стадий проекта и фильтр стадий активного "
                                    "вида:"))
                         .c_str());
  if (ImGui::BeginTable("phases_grid", 4)) {
    ImGui::TableNextRow();
    for (std::string_view head : {tr("№"), tr("Стадия"), tr("Возведено"), tr("Снесено")}) {
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(std::string(head).c_str());
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      // The number is the position in the list, counted from 1; the phase's id is not shown.
      ImGui::Text("%zu", i + 1);
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(rows[i].name.c_str());
      if (rows[i].removable) {
        ImGui::SameLine();
        // The remove buttons all read "×", so the phase id has to tell them apart.
        ImGui::PushID(static_cast<int>(rows[i].id));
        if (ImGui::SmallButton("×")) result.remove = rows[i].id;
        ImGui::PopID();
      }
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(tr_format("{0} эл.", rows[i].created).c_str());
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(tr_format("{0} эл.", rows[i].demolished).c_str());
    }
    ImGui::EndTable();
  }
  // Said where the rows are, rather than a "×" that would refuse: the file
  // keeps its phases, and a save never drops one it was told to remove.
  if (std::ranges::any_of(rows, [](const PhaseRow& row) { return !row.removable; }))
    ImGui::TextColored(caption, "%s",
                       std::string(tr("Стадии из файла Revit не удаляются: удаление стадии из "
                                      "файла ещё не встроено."))
                           .c_str());
  ImGui::TextUnformatted(std::string(tr("+ Добавить стадию:")).c_str());
  ImGui::SameLine();
  text_field("##new_phase", state.new_phase_name, tr("Например: Очередь 2"), 200);
  ImGui::SameLine();
  // "  Очередь 2 " requests "Очередь 2"; a name of blanks only requests nothing and raises no
  // flag. The typed text is left in `state`.
  if (ImGui::Button(std::string(tr("Применить")).c_str()))
    if (const std::string_view name = trim_unicode_whitespace(state.new_phase_name); !name.empty())
      result.add = std::string(name);
  ImGui::TextColored(caption, "%s", std::string(tr("Фильтр стадий для активного вида:")).c_str());
  ImGui::TextUnformatted(std::string(tr("Фильтр:")).c_str());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(220);
  if (ImGui::BeginCombo("##phase_filter_mode", phase_filter_label(filter).c_str())) {
    // The modes are listed by hand: a new enumerator needs an entry here to be selectable and a
    // case in phase_filter_label to get its own caption.
    for (PhaseFilter mode : {PhaseFilter::ShowAll, PhaseFilter::ShowPreviousAndNew,
                             PhaseFilter::ShowNewOnly, PhaseFilter::ShowComplete})
      if (ImGui::Selectable(phase_filter_label(mode).c_str(), mode == filter) && mode != filter) {
        filter = mode;
        result.filter_changed = true;
      }
    ImGui::EndCombo();
  }
  ImGui::TextUnformatted(std::string(tr("Стадия вида:")).c_str());
  ImGui::SameLine();
  // This caption also remains when `view_phase` holds an id that no row has.
  std::string shown(tr("Последняя (все)"));
  for (const PhaseRow& row : rows)
    if (view_phase == row.id) shown = row.name;
  ImGui::SetNextItemWidth(220);
  if (ImGui::BeginCombo("##active_view_phase", shown.c_str())) {
    // Selectable also returns true for a click on the entry already chosen. The second test keeps
    // such a click from raising `filter_changed`.
    if (ImGui::Selectable(std::string(tr("Последняя (все)")).c_str(), !view_phase) && view_phase) {
      view_phase.reset();
      result.filter_changed = true;
    }
    for (const PhaseRow& row : rows) {
      // Phase names serve as widget labels and may repeat, so the id separates entries of the same
      // name.
      ImGui::PushID(static_cast<int>(row.id));
      // An empty `view_phase` compares unequal to any id, so going from no phase to a first one
      // counts as a change.
      if (ImGui::Selectable(row.name.c_str(), view_phase == row.id) && view_phase != row.id) {
        view_phase = row.id;
        result.filter_changed = true;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  if (ImGui::Button(std::string(tr("Закрыть")).c_str())) result.close = true;
}

}  // namespace dorvek
