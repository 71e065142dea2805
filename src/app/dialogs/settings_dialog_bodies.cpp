/*
 * Draws the find-and-replace, snap, shortcut and material dialogs in ImGui, and converts between a
 * transparency percent and an alpha byte. Each body is rebuilt every frame from what the caller
 * passes in. Search texts, snap switches and the chosen material are changed in place, whereas
 * commands and material edits go into result slots. Those slots are only ever set here, so the
 * caller has to start with fresh ones or clear them once handled.
 */
#include "src/app/dialogs/settings_dialog_bodies.hpp"

#include <algorithm>
#include <span>
#include <string_view>

#include <imgui.h>

#include "src/app/dialogs/shortcut_reference.hpp"
#include "src/app/properties/text_field.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"

namespace dorvek {
namespace {

const ImVec4 kCaption{89 / 255.0f, 105 / 255.0f, 117 / 255.0f, 1.0f};

// Makes the NUL-terminated copy that ImGui's const char* parameters need; the temporary outlives
// the call it is used in.
std::string label(std::string_view text) { return std::string(text); }

}  // namespace

// Finding and replacing are reported as separate flags, and the texts stay in state, where the
// caller reads them when it handles a flag. An empty search text is not held back here.
void find_replace_dialog_body(ProjectDialogsState& state, FindReplaceResult& result) {
  if (ImGui::BeginTable("fr_grid", 2)) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(label(tr("Найти:")).c_str());
    ImGui::TableNextColumn();
    text_field("##fr_find", state.find_text, {}, 240);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(label(tr("Заменить на:")).c_str());
    ImGui::TableNextColumn();
    text_field("##fr_replace", state.replace_text, {}, 240);
    ImGui::EndTable();
  }
  ImGui::PushStyleColor(ImGuiCol_Text, kCaption);
  ImGui::TextUnformatted(
      label(tr("Ищет по текстовым заметкам плана, маркам и именам элементов.")).c_str());
  ImGui::PopStyleColor();
  if (ImGui::Button(label(tr("Найти элементы")).c_str())) result.find = true;
  ImGui::SameLine();
  if (ImGui::Button(label(tr("Заменить в заметках")).c_str())) result.replace = true;
  ImGui::SameLine();
  if (ImGui::Button(label(tr("Закрыть")).c_str())) result.close = true;
}

// The seven pointers are dereferenced without a check, so each must point to a live bool. Their
// order must follow kLabels, with the master switch at index 0.
void snaps_dialog_body(const std::array<bool*, 7>& kinds, bool& angle_snap,
                       const std::optional<std::string>& pending, SnapsDialogResult& result) {
  static constexpr std::array<std::string_view, 7> kLabels{
      "Включить объектные привязки", "Конечные точки (SE)",
      "Середины отрезков (SM)",      "Пересечения (SI)",
      "Перпендикуляр (SP)",          "Ближайшая точка (SN)",
      "К координационным осям"};
  ImGui::Checkbox(label(tr(kLabels[0])).c_str(), kinds[0]);
  // The master switch as it is after its own box was drawn this frame.
  ImGui::BeginDisabled(!*kinds[0]);
  for (std::size_t i = 1; i < kinds.size(); ++i)
    ImGui::Checkbox(label(tr(kLabels[i])).c_str(), kinds[i]);
  ImGui::EndDisabled();
  ImGui::Checkbox(label(tr("Угловая привязка 45° (Shift — 90°)")).c_str(), &angle_snap);
  if (pending) {
    // The text is passed through "%s" so that a percent sign in the override's label is not read
    // as a format directive.
    ImGui::TextColored({0, 115 / 255.0f, 217 / 255.0f, 1}, "%s",
                       tr_format("Активно переопределение: {0}", *pending).c_str());
    ImGui::SameLine();
    if (ImGui::SmallButton(label(tr("Сбросить")).c_str())) result.clear_override = true;
  }
  // This turns on the master switch along with the six kinds; angle_snap is not part of the array
  // and keeps its value. The boxes above are already drawn, so they show the change in the next
  // frame.
  if (ImGui::Button(label(tr("Включить все")).c_str()))
    for (bool* kind : kinds) *kind = true;
  ImGui::SameLine();
  if (ImGui::Button(label(tr("ОК")).c_str())) result.close = true;
}

void shortcuts_dialog_body(std::string& search, const std::vector<bool>& runnable,
                           ShortcutsDialogResult& result) {
  ImGui::TextUnformatted(label(tr("Поиск:")).c_str());
  ImGui::SameLine();
  text_field("##ks_search", search, tr("Например: стена, WA, размер, скрыть, BX…"), 300);
  if (!search.empty()) {
    ImGui::SameLine();
    // Clearing happens before the rows are matched below, so the full list is back in the same
    // frame.
    if (ImGui::SmallButton("×")) search.clear();
  }
  ImGui::PushStyleColor(ImGuiCol_Text, kCaption);
  ImGui::PushTextWrapPos(0);
  ImGui::TextUnformatted(
      label(tr("Работают в английской и русской раскладке без нажатия Enter. На десктопе: СКМ "
               "— панорама, Shift+СКМ — орбита 3D, ПКМ — контекстное меню."))
          .c_str());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  const std::span<const ShortcutRow> rows = shortcut_rows();
  // The height is capped at 380 first and then raised to at least 80: 600 available gives 380, and
  // 100 gives 66, then 80.
  const float height = std::min(ImGui::GetContentRegionAvail().y - 34.0f, 380.0f);
  if (ImGui::BeginChild("ks_scroll", {0, std::max(height, 80.0f)}, false)) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {5, 2});
    if (ImGui::BeginTable("ks_grid", 4)) {
      ImGui::TableNextRow();
      for (std::string_view head :
           {tr("Клавиши"), std::string_view("RU"), tr("Раздел"), tr("Команда")}) {
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(label(head).c_str());
      }
      // The matches are indices into the full table, not positions in the filtered list. The
      // widget id, the runnable lookup and result.run all rely on that, so a row keeps its number
      // whatever is typed in the search.
      for (const std::size_t i : shortcut_rows_matching(search)) {
        const ShortcutRow& row = rows[i];
        ImGui::PushID(static_cast<int>(i));
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        // A runnable vector shorter than the table is accepted: rows beyond its end are drawn as
        // plain text.
        if (i < runnable.size() && runnable[i]) {
          if (ImGui::SmallButton(label(row.code).c_str())) result.run = i;
          if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", label(tr("Запустить команду")).c_str());
        } else {
          ImGui::TextUnformatted(label(row.code).c_str());
        }
        ImGui::TableNextColumn();
        ImGui::TextColored(kCaption, "%s", russian_layout_code(row.code).c_str());
        ImGui::TableNextColumn();
        ImGui::TextColored({0, 115 / 255.0f, 217 / 255.0f, 1}, "%s",
                           label(tr(row.section)).c_str());
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(label(tr(row.command)).c_str());
        ImGui::PopID();
      }
      ImGui::EndTable();
    }
    ImGui::PopStyleVar();
  }
  ImGui::EndChild();
  if (ImGui::Button(label(tr("Закрыть")).c_str())) result.close = true;
}

// Clamps the percent, then scales opacity with integer division: 0 gives 255, 50 gives 127, and
// 100 would give 0 but is raised to 15, so the material stays faintly visible.
std::uint8_t alpha_of_transparency(int percent) {
  const int clamped = std::clamp(percent, 0, 100);
  return static_cast<std::uint8_t>(std::max((100 - clamped) * 255 / 100, 15));
}

// Integer division again: 255 shows as 0 and 0 as 100. The lowest alpha the function above yields,
// 15, shows as 95, so the slider settles there after being dragged to 100.
int transparency_of_alpha(std::uint8_t alpha) { return 100 - alpha * 100 / 255; }

void materials_dialog_body(const std::vector<MaterialRow>& rows, ProjectDialogsState& state,
                           MaterialsDialogResult& result) {
  // The choice is kept as an id and looked up anew each frame, as rows may have changed. An id
  // that no row has leaves the pointer null, and the right column then shows the prompt.
  const MaterialRow* chosen = nullptr;
  for (const MaterialRow& row : rows)
    if (state.chosen_material == row.id) chosen = &row;
  const float height = std::max(ImGui::GetContentRegionAvail().y - 36.0f, 120.0f);
  if (ImGui::BeginTable("mat_columns", 2, ImGuiTableFlags_BordersInnerV)) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(label(tr("Поиск:")).c_str());
    ImGui::SameLine();
    text_field("##mat_search", state.material_search, tr("Кирпич, Бетон, Стекло…"));
    // Trimmed first, so a search of spaces alone counts as empty and lists all rows.
    const std::string needle = to_lower_unicode(trim_unicode_whitespace(state.material_search));
    if (ImGui::BeginChild("mat_list", {0, height - 60.0f}, true)) {
      for (const MaterialRow& row : rows) {
        if (!needle.empty() && to_lower_unicode(row.name).find(needle) == std::string::npos)
          continue;
        // PushID takes an int, so the upper half of the 64-bit id is folded into the lower one
        // instead of being cut off: 2^32 + 5 becomes 4, not 5.
        ImGui::PushID(static_cast<int>(row.id ^ (row.id >> 32)));
        // The pointer found above is not updated by a click, so the right column follows in the
        // next frame.
        if (ImGui::Selectable(row.name.c_str(), chosen == &row)) state.chosen_material = row.id;
        ImGui::PopID();
      }
    }
    ImGui::EndChild();
    text_field("##mat_new", state.new_material_name, tr("Новый материал…"), 200);
    ImGui::SameLine();
    // A blank name is ignored. The name is copied into the result, so later edits of the field do
    // not affect it, and the field itself is not cleared here.
    if (ImGui::Button(label(tr("+ Создать")).c_str()))
      if (const std::string_view name = trim_unicode_whitespace(state.new_material_name);
          !name.empty())
        result.create = std::string(name);

    ImGui::TableNextColumn();
    if (chosen == nullptr) {
      ImGui::TextUnformatted(label(tr("Выберите материал из списка слева.")).c_str());
    } else {
      ImGui::TextUnformatted(label(tr("Свойства материала (Графика / Идентификация)")).c_str());
      ImGui::TextColored(
          kCaption, "%s",
          tr_format("Код материала: #{0}  ·  Назначен на {1} эл.", chosen->id, chosen->users)
              .c_str());
      ImGui::TextUnformatted(label(tr("Цвет тонирования (3D):")).c_str());
      // A scratch copy made from the row each frame. The editor therefore shows a new colour only
      // once the caller has put it into rows.
      float rgb[3] = {chosen->colour[0] / 255.0f, chosen->colour[1] / 255.0f,
                      chosen->colour[2] / 255.0f};
      if (ImGui::ColorEdit3("##mat_colour", rgb)) {
        MaterialColour colour = chosen->colour;
        // Adding 0.5 before the cast rounds to the nearest byte: 0.5 gives 128. The clamp keeps
        // the result within a byte, as 1.0 gives 255.5, which is cut to 255.
        for (int i = 0; i < 3; ++i)
          colour[i] = static_cast<std::uint8_t>(std::clamp(rgb[i], 0.0f, 1.0f) * 255.0f + 0.5f);
        result.colour.emplace(chosen->id, colour);
      }
      ImGui::TextUnformatted(label(tr("Прозрачность (%):")).c_str());
      int transparency = transparency_of_alpha(chosen->colour[3]);
      if (ImGui::SliderInt("##mat_transparency", &transparency, 0, 100)) {
        // Starting from the whole colour keeps red, green and blue as they are, just as the colour
        // editor above keeps the alpha. Both write the same slot with the full value, so the
        // caller handles one kind of edit.
        MaterialColour colour = chosen->colour;
        colour[3] = alpha_of_transparency(transparency);
        result.colour.emplace(chosen->id, colour);
      }
      if (ImGui::Button(
              tr_format("Выбрать элементы с этим материалом ({0})", chosen->users).c_str()))
        result.select = chosen->id;
    }
    ImGui::EndTable();
  }
  if (ImGui::Button(label(tr("Закрыть")).c_str())) result.close = true;
}

}  // namespace dorvek
