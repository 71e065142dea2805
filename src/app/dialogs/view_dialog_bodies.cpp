/*
 * Draws the view dialogs with ImGui: visibility, view templates, object styles and work plane.
 * Each body runs once per frame, edits the state it is given in place, and leaves actions such as
 * adding or deleting a rule to its caller through the result struct. Categories travel as their
 * own names: the counts map supplies the rows, the hidden set holds the ones switched off, and the
 * colour map holds only colours that were changed. The small set and rule functions that the
 * dialogs rely on work without ImGui.
 */
#include "src/app/dialogs/view_dialog_bodies.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include <imgui.h>

#include "src/app/dialogs/dialog_widgets.hpp"
#include "src/app/properties/text_field.hpp"
#include "src/i18n/category_labels.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/project_data/filter_op_label.hpp"
#include "src/ui/item_labels.hpp"

namespace dorvek {
namespace {

const ImVec4 kCaption{89 / 255.0f, 105 / 255.0f, 117 / 255.0f, 1.0f};
// Fallback colours for display. The two category tables each have their own, and neither is
// written to the colour map just by being shown.
constexpr RgbColor kVisibilityDefaultColour{32, 42, 54};
constexpr RgbColor kObjectStylesDefaultColour{38, 52, 68};
constexpr RgbColor kRuleColour{220, 38, 38};

// Makes the null-terminated copy that ImGui calls need from a string_view.
std::string label(std::string_view text) { return std::string(text); }

// A colour button over three bytes; true when the user picked another colour.
bool rgb_button(const char* id, RgbColor& colour) {
  // ImGui edits floats from 0 to 1, so the bytes are converted there and back on each draw.
  std::array<float, 3> channels{colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f};
  if (!ImGui::ColorEdit3(id, channels.data(),
                         ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel))
    return false;
  RgbColor picked{};
  // Adding 0.5 before the cast rounds to the nearest byte, so an untouched channel returns to its
  // own value: 128 / 255 * 255 may land just under 128 and would be cut to 127 without it.
  for (std::size_t i = 0; i < 3; ++i)
    picked[i] = static_cast<std::uint8_t>(std::clamp(channels[i], 0.0f, 1.0f) * 255.0f + 0.5f);
  // An edit too small to move any byte counts as no change, so callers do not raise their changed
  // flag for it.
  if (picked == colour) return false;
  colour = picked;
  return true;
}

// A colour shown from the table, entered into it only when it is changed.
bool category_colour(const char* id, std::map<std::string, RgbColor>& colours,
                     const std::string& category, RgbColor shown) {
  // `shown` is a working copy that starts as the default and takes the stored colour if there is
  // one. The map is looked up with find, since operator[] would insert an entry for each category
  // drawn.
  if (const auto it = colours.find(category); it != colours.end()) shown = it->second;
  if (!rgb_button(id, shown)) return false;
  colours[category] = shown;
  return true;
}

// Needs an open table, and one heading per column; a column without a title is passed as an empty
// text.
void strong_header(std::initializer_list<std::string_view> heads) {
  ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
  for (std::string_view head : heads) {
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(label(head).c_str());
  }
}

// The initialiser is positional: eleven flags, then the grid step. A field added to or moved in
// AnnotationVis has to be matched here. The step is a parameter so that hiding annotations keeps
// the grid spacing.
AnnotationVis annotations_hidden(double step_mm) {
  AnnotationVis none{false, false, false, false, false, false,
                     false, false, false, false, false, step_mm};
  return none;
}

// The checkboxes show the opposite of what is stored: ticked means the category is absent from
// `hidden`. The three bulk buttons act on all categories in `counts`, including those the search
// filters out of the table.
void model_categories_tab(std::map<std::string, RgbColor>& colours, std::set<std::string>& hidden,
                          std::string& search, const CategoryCounts& counts,
                          VisibilityDialogResult& result) {
  ImGui::TextUnformatted(label(tr("Поиск:")).c_str());
  ImGui::SameLine();
  text_field("##vg_search", search, tr("Категория…"), 180);
  ImGui::SameLine();
  // The bulk buttons run before the table is drawn, so the checkboxes below already show the new
  // set in the same frame.
  if (dialog_button(tr("Все"))) {
    hidden.clear();
    result.categories_changed = true;
  }
  ImGui::SameLine();
  if (dialog_button(tr("Ничего"))) {
    hidden = hide_every_category(counts);
    result.categories_changed = true;
  }
  ImGui::SameLine();
  if (dialog_button(tr("Инвертировать"))) {
    hidden = invert_categories(hidden, counts);
    result.categories_changed = true;
  }
  // The term is prepared once for all rows. Trimming makes a search of spaces show every category.
  const std::string term = to_lower_unicode(trim_unicode_whitespace(search));
  // Leaves 40 pixels under the list for the dialog's buttons, within limits of 80 and 360: 300
  // available gives 260, and 100 gives 80.
  const float height = std::clamp(ImGui::GetContentRegionAvail().y - 40.0f, 80.0f, 360.0f);
  if (ImGui::BeginChild("vg_model_scroll", {0, height}, false)) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {14, 4});
    if (ImGui::BeginTable("vg_model_grid", 3, ImGuiTableFlags_RowBg)) {
      strong_header({tr("Видимость"), tr("Элементов"), tr("Линия на плане")});
      for (const auto& [category, count] : counts) {
        if (!term.empty() && to_lower_unicode(category).find(term) == std::string::npos) continue;
        // The category name enters the ID, since "##line" repeats on every row and the colour
        // buttons would otherwise share one identity.
        ImGui::PushID(category.c_str());
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        bool shown = !hidden.contains(category);
        // The click is kept in a variable so that describe_item follows the checkbox directly on
        // every frame, clicked or not.
        const bool changed = ImGui::Checkbox(category.c_str(), &shown);
        describe_item(category, true, shown);
        if (changed) {
          if (shown)
            hidden.erase(category);
          else
            hidden.insert(category);
          result.categories_changed = true;
        }
        ImGui::TableNextColumn();
        // The cast makes the argument match %llu whatever integer type the count has on the
        // platform.
        ImGui::Text("%llu", static_cast<unsigned long long>(count));
        ImGui::TableNextColumn();
        if (category_colour("##line", colours, category, kVisibilityDefaultColour))
          result.colours_changed = true;
        ImGui::PopID();
      }
      ImGui::EndTable();
    }
    ImGui::PopStyleVar();
  }
  ImGui::EndChild();
}

// Writes straight into the annotation settings and raises no result flag, unlike the other two
// tabs.
void annotation_tab(AnnotationVis& annot) {
  dialog_caption(tr("Отображение категорий аннотаций и ГОСТ-элементов на 2D-планах:"));
  if (dialog_button(tr("Включить все"))) {
    // The other fields return to their defaults; the grid step is not an annotation flag and is
    // carried over.
    annot = AnnotationVis{.workplane_step_mm = annot.workplane_step_mm};
  }
  ImGui::SameLine();
  if (dialog_button(tr("Скрыть все аннотации")))
    annot = annotations_hidden(annot.workplane_step_mm);
  // Pointers to the live fields let one loop draw and edit them all. With two columns the eleven
  // entries fill six rows, left to right, the last one half empty.
  const std::array<std::pair<std::string_view, bool*>, 11> flags{{
      {"Оси координационные (Grids)", &annot.grids},
      {"Размеры (Dimensions)", &annot.dims},
      {"Живые марки (Tags)", &annot.tags},
      {"Текстовые заметки и выноски", &annot.texts},
      {"Линии детализации и разделители", &annot.detail_lines},
      {"Цветовые области и маскировки", &annot.filled_regions},
      {"Облака изменений (Revision Clouds)", &annot.revision_clouds},
      {"Высотные отметки и уклоны", &annot.spot_elevations},
      {"Утеплитель (ГОСТ)", &annot.insulations},
      {"Стрелка севера", &annot.north_arrows},
      {"Цветовая схема помещений (Color Fill)", &annot.room_color_scheme},
  }};
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {18, 6});
  if (ImGui::BeginTable("vg_annot_grid", 2, ImGuiTableFlags_RowBg)) {
    for (const auto& [text, flag] : flags) {
      ImGui::TableNextColumn();
      ImGui::Checkbox(label(tr(text)).c_str(), flag);
      describe_item(tr(text), true, *flag);
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

// Existing rules are edited in place, while deleting and adding are only requested through
// `result`. Below the table the draft of a new rule is edited in `settings`, where it survives
// from frame to frame.
void filters_tab(ViewFilterDialogState& settings, const CategoryCounts& counts,
                 const std::vector<std::uint64_t>& rule_counts, VisibilityDialogResult& result) {
  dialog_caption(tr("Фильтры вида по правилам параметров (как в Revit VV → Фильтры):"));
  // The larger reserve of 110 pixels leaves room for the new-rule form under the list as well as
  // the dialog's buttons.
  const float height = std::clamp(ImGui::GetContentRegionAvail().y - 110.0f, 60.0f, 210.0f);
  if (ImGui::BeginChild("vg_filters_scroll", {0, height}, false)) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {8, 4});
    if (ImGui::BeginTable("vg_filters_grid", 6, ImGuiTableFlags_RowBg)) {
      strong_header({tr("Вкл"), tr("Фильтр"), tr("Правило"), tr("Действие"), tr("Совп."), ""});
      for (std::size_t i = 0; i < settings.filters.size(); ++i) {
        ViewFilterRule& rule = settings.filters[i];
        // The index, not the name, identifies a row, so rules with equal names keep separate
        // controls.
        ImGui::PushID(static_cast<int>(i));
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        if (ImGui::Checkbox("##on", &rule.enabled)) result.rules_changed = true;
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(rule.name.c_str());
        ImGui::TableNextColumn();
        ImGui::TextColored(kCaption, "%s", rule_text(rule).c_str());
        ImGui::TableNextColumn();
        if (ImGui::Checkbox(label(tr("Скрыть")).c_str(), &rule.hide)) result.rules_changed = true;
        // A colour applies only to a rule that does not hide its elements. The optional is filled
        // before it is dereferenced, because rgb_button needs a real colour to edit.
        if (!rule.hide) {
          if (!rule.color) rule.color = kRuleColour;
          ImGui::SameLine();
          if (rgb_button("##colour", *rule.color)) result.rules_changed = true;
        }
        ImGui::TableNextColumn();
        // The counts come in a separate vector; a rule past its end shows 0.
        ImGui::Text("%llu",
                    static_cast<unsigned long long>(i < rule_counts.size() ? rule_counts[i] : 0));
        ImGui::TableNextColumn();
        // Only the index is recorded. Erasing here would shift the vector while the loop still
        // walks it and holds a reference into it.
        if (ImGui::SmallButton("×")) result.delete_rule = i;
        ImGui::PopID();
      }
      ImGui::EndTable();
    }
    ImGui::PopStyleVar();
  }
  ImGui::EndChild();
  dialog_caption(tr("+ Новое правило фильтра:"));
  text_field("##flt_name", settings.new_name, tr("Имя фильтра"), 130);
  describe_item(tr("Имя фильтра"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(115);
  // Kept as a named string because it serves both as the preview and as the first entry. No
  // category in the draft stands for all of them.
  const std::string all = label(tr("Все категории"));
  if (ImGui::BeginCombo("##new_flt_cat", settings.new_category
                                             ? label(*settings.new_category).c_str()
                                             : all.c_str())) {
    if (ImGui::Selectable(all.c_str(), !settings.new_category)) settings.new_category.reset();
    for (const auto& [category, count] : counts)
      if (ImGui::Selectable(category.c_str(),
                            settings.new_category && *settings.new_category == category))
        settings.new_category = static_category_label(category);
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  text_field("##flt_param", settings.new_param_label, tr("Параметр"), 100);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(85);
  if (ImGui::BeginCombo("##new_flt_op", label(filter_op_label(settings.new_op)).c_str())) {
    // The operators are listed by hand, so a new FilterOp can be picked only once it is added
    // here.
    for (FilterOp op : {FilterOp::Contains, FilterOp::Equals, FilterOp::NotEquals,
                        FilterOp::GreaterThan, FilterOp::LessThan, FilterOp::IsEmpty})
      if (ImGui::Selectable(label(filter_op_label(op)).c_str(), settings.new_op == op))
        settings.new_op = op;
    ImGui::EndCombo();
  }
  ImGui::TextUnformatted(label(tr("Значение:")).c_str());
  ImGui::SameLine();
  text_field("##flt_value", settings.new_value, tr("Значение правила…"), 150);
  ImGui::SameLine();
  ImGui::Checkbox(label(tr("Скрывать элементы")).c_str(), &settings.new_hide);
  // Ticking the box hides the colour button but keeps the draft's colour, which rule_from_draft
  // copies in either case.
  if (!settings.new_hide) {
    ImGui::SameLine();
    rgb_button("##flt_colour", settings.new_color);
  }
  ImGui::SameLine();
  if (dialog_button(tr("Добавить фильтр"))) result.add_rule = true;
}

}  // namespace

// Covers only the categories in `counts`; an empty map gives an empty set.
std::set<std::string> hide_every_category(const CategoryCounts& counts) {
  std::set<std::string> hidden;
  for (const auto& [category, count] : counts) hidden.insert(category);
  return hidden;
}

// The result is built from `counts` alone, so hidden names that are not in it drop out: with
// categories A, B, C and hidden A, X the result is B, C, and inverting again gives just A.
std::set<std::string> invert_categories(const std::set<std::string>& hidden,
                                        const CategoryCounts& counts) {
  std::set<std::string> inverted;
  for (const auto& [category, count] : counts)
    if (!hidden.contains(category)) inverted.insert(category);
  return inverted;
}

// A blank name is replaced by a numbered one: with 2 rules present the new one is called "Фильтр
// 3". The text fields are trimmed into the rule while the draft itself stays untouched.
ViewFilterRule rule_from_draft(const ViewFilterDialogState& draft, std::size_t rule_count) {
  ViewFilterRule rule;
  const std::string_view name = trim_unicode_whitespace(draft.new_name);
  rule.name = name.empty() ? tr_format("Фильтр {0}", rule_count + 1) : std::string(name);
  rule.enabled = true;
  rule.category = draft.new_category;
  rule.param_label = std::string(trim_unicode_whitespace(draft.new_param_label));
  rule.op = draft.new_op;
  rule.value = std::string(trim_unicode_whitespace(draft.new_value));
  rule.hide = draft.new_hide;
  rule.color = draft.new_color;
  return rule;
}

// A rule without a category, on the parameter "Марка" with the value "Д1", reads "Все: Марка",
// then the operator's label, then «Д1». The quotes are written even around an empty value.
std::string rule_text(const ViewFilterRule& rule) {
  std::string text = rule.category ? std::string(*rule.category) : label(tr("Все"));
  text += ": ";
  text += rule.param_label;
  text += ' ';
  text += filter_op_label(rule.op);
  text += " «";
  text += rule.value;
  text += "»";
  return text;
}

void visibility_dialog_body(ViewFilterDialogState& settings,
                            std::map<std::string, RgbColor>& category_colors,
                            std::set<std::string>& hidden, std::string& search,
                            const CategoryCounts& counts,
                            const std::vector<std::uint64_t>& rule_counts,
                            VisibilityDialogResult& result) {
  // Built anew each frame, so the number in the third title follows the rules as they come and go.
  const std::array<std::string, 3> tabs{label(tr("Категории модели")),
                                        label(tr("Категории аннотаций")),
                                        tr_format("Фильтры ({0})", settings.filters.size())};
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    // A stored tab other than 1 or 2 is shown as the first one, matching the final else below, and
    // is itself left alone until a tab is clicked.
    const std::uint8_t shown = settings.tab == 1 || settings.tab == 2 ? settings.tab : 0;
    // An explicit size is needed because a Selectable otherwise stretches across the window and
    // leaves no room for the next tab on the line.
    const bool clicked =
        ImGui::Selectable(tabs[i].c_str(), shown == i, 0, ImGui::CalcTextSize(tabs[i].c_str()));
    describe_item(tabs[i], true, shown == i);
    if (clicked) settings.tab = static_cast<std::uint8_t>(i);
  }
  ImGui::Separator();
  // Read after the tab row, so a click switches the body in the same frame.
  if (settings.tab == 1)
    annotation_tab(settings.annot);
  else if (settings.tab == 2)
    filters_tab(settings, counts, rule_counts, result);
  else
    model_categories_tab(category_colors, hidden, search, counts, result);
  ImGui::Separator();
  // These two are assigned on every call, so they are false again in the frame after a click;
  // `apply` and the tabs' flags are only ever set here, and the caller has to clear them.
  result.ok = dialog_button(tr("ОК"));
  ImGui::SameLine();
  result.cancel = dialog_button(tr("Отмена"));
  ImGui::SameLine();
  if (dialog_button(tr("Применить"))) result.apply = true;
}

// Returns a fresh list on each call. The hidden categories are spelled as plain names, so a
// renamed category has to be renamed here as well. Names and descriptions are source texts and are
// not passed through tr.
std::vector<ViewTemplate> builtin_view_templates() {
  const AnnotationVis all{true, true, true, true, true, true, true, true, true, true, true, 1000.0};
  const AnnotationVis plain{};  // every flag but the room colour scheme
  // Starts with every flag off and turns one back on, so the other ten stay off whatever
  // AnnotationVis defaults to.
  AnnotationVis grids_only = annotations_hidden(1000.0);
  grids_only.grids = true;
  return {
      {"АР — Архитектурный план (ГОСТ)",
       "Скрывает инженерные сети, включает цветовую схему помещений и все аннотации ГОСТ.",
       {"Инженерные системы", "Осветительные приборы", "Воздуховоды", "Трубы",
        "Воздухораспределители", "Сантехнические приборы", "Кабельные лотки"},
       all,
       false},
      {"КР — Несущий каркас",
       "Оставляет стены, колонны, балки, перекрытия и фундаменты; скрывает мебель, окна, двери "
       "и потолки.",
       {"Мебель", "Двери", "Окна", "Потолки", "Озеленение", "Топография", "Помещения",
        "Осветительные приборы", "Сантехнические приборы", "Инженерные системы"},
       plain,
       false},
      {"ОВ/ВК — Инженерные сети",
       "Фокус на воздуховодах, трубах и оборудовании без мебели, кровли и благоустройства.",
       {"Мебель", "Озеленение", "Топография", "Крыши"},
       plain,
       true},
      {"Координация 3D (BIM)",
       "Полная сводная модель без помещений, топоповерхности и озеленения.",
       {"Помещения", "Топография", "Озеленение"},
       plain,
       false},
      {"Чистый чертёж (без аннотаций)",
       "Показывает только геометрию модели и оси, скрывая размеры, марки, заметки и штриховки.",
       {},
       grids_only,
       true},
  };
}

// Draws built-in and custom templates as one run of cards, then the name field for saving.
// Applying hands the chosen template to the caller; nothing is changed in the view here.
void view_templates_dialog_body(const std::vector<ViewTemplate>& builtin,
                                const std::vector<ViewTemplate>& custom, std::string& name,
                                ViewTemplatesDialogResult& result) {
  dialog_caption(
      tr("Примените шаблон к активному виду для мгновенной настройки дисциплинарной графики:"));
  // Only a lower bound, so the card list grows with the window, apart from the 70 pixels kept for
  // the controls below.
  const float height = std::max(ImGui::GetContentRegionAvail().y - 70.0f, 80.0f);
  if (ImGui::BeginChild("vt_scroll", {0, height}, false)) {
    // The counter runs on across both lists; starting again for the custom ones would give the
    // first cards of each list the same ID.
    int id = 0;
    for (const std::vector<ViewTemplate>* list : {&builtin, &custom})
      for (const ViewTemplate& view_template : *list) {
        ImGui::PushID(id++);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {6, 6});
        if (ImGui::BeginChild("vt_card", {0, 58}, true)) {
          ImGui::TextUnformatted(view_template.name.c_str());
          ImGui::PushStyleColor(ImGuiCol_Text, kCaption);
          ImGui::TextUnformatted(view_template.description.c_str());
          ImGui::PopStyleColor();
          const std::string apply = label(tr("Применить к виду"));
          // Puts the button at the right edge of the description's line: a region ending at 600
          // and a text 110 wide give 600 - 110 - 12 = 478. In a narrow card the offset stops at 0,
          // which ImGui treats as directly after the previous item.
          ImGui::SameLine(std::max(
              ImGui::GetContentRegionMax().x - ImGui::CalcTextSize(apply.c_str()).x - 12.0f, 0.0f));
          if (ImGui::Button(apply.c_str())) result.apply = view_template;
          describe_item(apply + ": " + view_template.name);
        }
        ImGui::EndChild();
        ImGui::PopStyleVar();
        ImGui::PopID();
      }
  }
  ImGui::EndChild();
  ImGui::TextUnformatted(label(tr("Сохранить текущий вид как шаблон:")).c_str());
  ImGui::SameLine();
  text_field("##vt_name", name, tr("Например: АР — Кладочный план"), 220);
  describe_item(tr("Например: АР — Кладочный план"));
  ImGui::SameLine();
  // The button stays drawn for a blank name, and a click on it then does nothing. The trimmed text
  // serves only for this test; `name` keeps its spaces.
  if (dialog_button(tr("Сохранить")) && !trim_unicode_whitespace(name).empty()) result.save = true;
  if (dialog_button(tr("Закрыть"))) result.close = true;
}

void object_styles_dialog_body(const CategoryCounts& counts,
                               std::map<std::string, RgbColor>& category_colors,
                               ObjectStylesDialogResult& result) {
  dialog_caption(tr("Категории модели, цвета отображения и быстрый выбор:"));
  const float height = std::clamp(ImGui::GetContentRegionAvail().y - 40.0f, 80.0f, 320.0f);
  if (ImGui::BeginChild("obj_styles_scroll", {0, height}, false)) {
    if (ImGui::BeginTable("obj_styles_grid", 4, ImGuiTableFlags_RowBg)) {
      strong_header({tr("Категория"), tr("Элементов"), tr("Цвет линии"), ""});
      for (const auto& [category, count] : counts) {
        // Every row has a "##line" and the same "Выбрать" button, which the category name keeps
        // apart.
        ImGui::PushID(category.c_str());
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(category.c_str());
        ImGui::TableNextColumn();
        ImGui::Text("%llu", static_cast<unsigned long long>(count));
        ImGui::TableNextColumn();
        if (category_colour("##line", category_colors, category, kObjectStylesDefaultColour))
          result.colours_changed = true;
        ImGui::TableNextColumn();
        if (ImGui::SmallButton(label(tr("Выбрать")).c_str())) result.select = category;
        describe_item(label(tr("Выбрать")) + ": " + category);
        ImGui::PopID();
      }
      ImGui::EndTable();
    }
  }
  ImGui::EndChild();
  // Emptying the map is enough to reset, since a category without an entry is drawn in the default
  // colour. The table above was drawn before this, so it shows the defaults from the next frame.
  if (dialog_button(tr("Сбросить цвета"))) {
    category_colors.clear();
    result.colours_changed = true;
  }
  ImGui::SameLine();
  if (dialog_button(tr("Закрыть"))) result.close = true;
}

void work_plane_dialog_body(const std::vector<std::string>& levels, bool& show_grid,
                            double& step_mm, WorkPlaneDialogResult& result) {
  ImGui::Checkbox(label(tr("Показывать сетку рабочей плоскости на планах")).c_str(), &show_grid);
  ImGui::TextUnformatted(label(tr("Шаг сетки:")).c_str());
  // Comparing doubles exactly works because a pick stores one of these same whole values. With any
  // other stored step, such as 750, none of the entries is highlighted and the step is kept until
  // one is clicked.
  for (const double step : {500.0, 1000.0, 2000.0, 3000.0}) {
    ImGui::SameLine();
    const std::string text = tr_format("{0} мм", static_cast<int>(step));
    const bool clicked =
        ImGui::Selectable(text.c_str(), step_mm == step, 0, ImGui::CalcTextSize(text.c_str()));
    describe_item(text, true, step_mm == step);
    if (clicked) step_mm = step;
  }
  ImGui::TextUnformatted(label(tr("Задать опорный уровень рабочей плоскости:")).c_str());
  for (std::size_t i = 0; i < levels.size(); ++i) {
    // Identified by index, so levels with the same name remain separate buttons.
    ImGui::PushID(static_cast<int>(i));
    const bool chosen = ImGui::Button(levels[i].c_str());
    describe_item(levels[i]);
    // Choosing a level also switches the grid on. `result.level` is the position in `levels`, for
    // the caller to translate into its own level.
    if (chosen) {
      show_grid = true;
      result.level = i;
    }
    ImGui::PopID();
  }
  if (dialog_button(tr("Закрыть"))) result.close = true;
}

}  // namespace dorvek
