/*
 * Draws the clash review panel once per frame and turns its clicks into edits of ClashReviewState
 * or into one ClashPanelAction handed back to the caller. The sections run from top to bottom and
 * share a Frame: the filter controls edit the state first, then the shown rows are refreshed, then
 * the list and the detail pane draw from those rows. The two meet through the selected key in the
 * state. Edits to reviews change the state and raise a flag, and one save follows at the end. With
 * no rows in the source the call returns early.
 */
#include "src/app/clash_window/clash_panel.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "quelmar/base/units.hpp"
#include "src/app/clash_window/clash_set_categories.hpp"
#include "src/app/clashes/clash_check.hpp"
#include "src/app/clashes/clash_list_pages.hpp"
#include "src/app/clashes/clash_list_view.hpp"
#include "src/app/clashes/clash_point_text.hpp"
#include "src/clash_review/clash_element_context.hpp"
#include "src/clash_review/clash_list_order.hpp"
#include "src/clash_review/clash_review_edits.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model.hpp"
#include "src/ui/drawable_text.hpp"

namespace dorvek {

namespace {

using quelmar::kMillimetresPerFoot;

ImVec4 rgb(int r, int g, int b) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); }

const ImVec4 kHintColour = rgb(89, 105, 117);
const ImVec4 kWarnColour = rgb(180, 90, 10);
const ImVec4 kRunFill = rgb(0, 115, 217);
const ImVec4 kRestoreFill = rgb(0, 128, 152);
const ImVec4 kDoneLine = rgb(0x16, 0x8A, 0x48);

ImVec4 kind_colour(ClashKind kind) {
  switch (kind) {
    case ClashKind::Hard: return rgb(0xCD, 0x2A, 0x2A);
    case ClashKind::Inside: return rgb(0xA8, 0x2D, 0xA5);
    case ClashKind::Clearance: return rgb(0xCA, 0x76, 0x0C);
    case ClashKind::Duplicate: return rgb(0x23, 0x70, 0xC6);
  }
  // Reached for a value that is none of the enumerators, as from a cast; it gets the colour of
  // Hard.
  return rgb(0xCD, 0x2A, 0x2A);
}

ImVec4 status_colour(ClashStatus status) {
  switch (status) {
    case ClashStatus::New: return rgb(0xCD, 0x2A, 0x2A);
    case ClashStatus::Active: return rgb(0xD4, 0x6E, 0x0E);
    case ClashStatus::Reviewed: return rgb(0x18, 0x70, 0xCC);
    case ClashStatus::Approved: return rgb(0x16, 0x94, 0x4E);
    case ClashStatus::Resolved: return rgb(0x68, 0x74, 0x82);
  }
  return rgb(0xCD, 0x2A, 0x2A);
}

// The order matters: `status_toggles` uses a position in this array as the index into the view's
// `status_counts` and the filter's `status_visible`, so a status moved here would show another
// one's count and switch another one's rows.
constexpr ClashStatus kStatuses[] = {ClashStatus::New, ClashStatus::Active, ClashStatus::Reviewed,
                                     ClashStatus::Approved, ClashStatus::Resolved};
constexpr ClashKind kKinds[] = {ClashKind::Hard, ClashKind::Clearance, ClashKind::Inside,
                                ClashKind::Duplicate};

// A button in the given fill with white text.
bool filled_button(const char* label, const ImVec4& fill) {
  ImGui::PushStyleColor(ImGuiCol_Button, fill);
  // Hovering and pressing darken the fill to 90 and 80 percent, so a channel of 200 becomes 180
  // and 160. The four pushed colours have to match the four popped below.
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered,
                        ImVec4(fill.x * 0.9f, fill.y * 0.9f, fill.z * 0.9f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive,
                        ImVec4(fill.x * 0.8f, fill.y * 0.8f, fill.z * 0.8f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
  const bool clicked = ImGui::Button(label);
  ImGui::PopStyleColor(4);
  return clicked;
}

void tooltip(std::string_view text) {
  // Asks about the item submitted last, so the call has to follow its control directly. The copy
  // gives `%s` the null-terminated text it needs.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(text).c_str());
}

// Shared by the dots in marked text and by the element cards, so that a mark in a tooltip and the
// card of its element agree.
const ImVec4 kElementA = rgb(0xCD, 0x2A, 0x2A);
const ImVec4 kElementB = rgb(0x18, 0x98, 0x4C);

// Text whose 🔴 and 🟢 mark elements A and B: the toolkit holds no emoji,
// so each is drawn as a dot in that element's colour, the rest as
// `drawable_text` gives it, on one line.
void pair_marked_text(std::string_view text) {
  constexpr std::string_view kRed = "🔴";
  constexpr std::string_view kGreen = "🟢";
  bool first = true;
  const auto piece = [&first](std::string_view part, const ImVec4* colour) {
    // An empty part draws nothing and leaves `first` as it is. Otherwise text that begins with a
    // mark would put its dot on the line of whatever was drawn before.
    if (part.empty()) return;
    if (!first) ImGui::SameLine(0, 0);
    first = false;
    const std::string shown = drawable_text(part);
    if (colour)
      ImGui::TextColored(*colour, "%s", shown.c_str());
    else
      ImGui::TextUnformatted(shown.c_str());
  };
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t red = text.find(kRed, at);
    const std::size_t green = text.find(kGreen, at);
    // `npos` is the largest value of its type, so the minimum is the nearer mark, and it equals
    // `npos` just when neither is left. "A=🔴 / B=🟢" comes out as "A=", a red dot, " / B=" and a
    // green dot.
    const std::size_t next = std::min(red, green);
    if (next == std::string_view::npos) {
      piece(text.substr(at), nullptr);
      break;
    }
    piece(text.substr(at, next - at), nullptr);
    piece("●", next == red ? &kElementA : &kElementB);
    // Steps over the whole mark, which takes several bytes in UTF-8; a smaller step would leave
    // the rest of its bytes to be drawn as text.
    at = next + (next == red ? kRed.size() : kGreen.size());
  }
}

void marked_tooltip(std::string_view text) {
  if (!ImGui::IsItemHovered()) return;
  ImGui::BeginTooltip();
  pair_marked_text(text);
  ImGui::EndTooltip();
}

// Items of one row that wrap to the next line when the width runs out.
void same_line_wrapped(float next_width) {
  // The window's position turns the window-relative content edge into a screen coordinate, to be
  // compared with the screen cursor. With the edge at 1000 and the cursor at 900 an item 130 wide
  // would end at 1030, so it goes to the next line.
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  ImGui::SameLine();
  if (ImGui::GetCursorScreenPos().x + next_width > right) ImGui::NewLine();
}

float button_width(std::string_view label) {
  return ImGui::CalcTextSize(label.data(), label.data() + label.size()).x +
         ImGui::GetStyle().FramePadding.x * 2;
}

std::string one_decimal(double value) { return fmt::format("{:.1f}", value); }

// What the sections of one call share. It holds references and lives for one call of
// `clash_panel_content`.
struct Frame {
  ClashReviewState& state;
  const Model& model;
  const ClashPanelFlags& flags;
  ClashListView& view;  // the list of the state's source, kept between frames
  // One slot: a click handled later in the same frame replaces the one before.
  std::optional<ClashPanelAction> action;
  bool filters_changed = false;
  bool reviews_changed = false;
};

void header_row(Frame& f) {
  ClashReviewState& state = f.state;
  if (!f.flags.in_window) {
    ImGui::TextUnformatted(tr("Коллизии").data());
    ImGui::SameLine();
  }
  if (!f.flags.compact) {
    const std::string label =
        drawable_text(state.floating ? tr("📌 Справа") : tr("🗗 Отдельное окно"));
    if (ImGui::Button(label.c_str())) state.floating = !state.floating;
    tooltip(tr("Переключить между отдельным плавающим окном и боковой панелью"));
    ImGui::SameLine();
  }
  if (f.flags.view_restorable) {
    if (filled_button(std::string(tr("↩ Восстановить вид")).c_str(), kRestoreFill))
      f.action = ClashPanelAction{ClashPanelAction::Kind::RestoreView, {}, false};
    ImGui::SameLine();
  }
  // The close strip and the report menu at the right end.
  const std::string close_label = "×";
  const std::string hide_label(tr("Скрыть"));
  const std::string report_label(tr("Отчёт ▼"));
  float right_width =
      button_width(close_label) + button_width(hide_label) + ImGui::GetStyle().ItemSpacing.x * 2;
  // The same test guards the drawing of the menu button below. If the two differed, the group
  // would be placed for a width it does not have.
  if (!f.flags.compact && f.flags.report_menu)
    right_width += button_width(report_label) + ImGui::GetStyle().ItemSpacing.x;
  const float right = ImGui::GetWindowContentRegionMax().x;
  // Pushes the group to the right end without ever moving left over the buttons already drawn.
  // With an edge at 500 and a group 180 wide it starts at 320, but a cursor already at 400 stays
  // there.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - right_width));
  if (!f.flags.compact && f.flags.report_menu) {
    if (ImGui::Button(report_label.c_str())) ImGui::OpenPopup("clash report menu");
    if (ImGui::BeginPopup("clash report menu")) {
      struct Item {
        const char* text;
        ClashPanelAction::Kind kind;
      };
      const Item items[] = {
          {tr_text("📂 Импорт XML (Navisworks)…"), ClashPanelAction::Kind::ImportNavisworksXml},
          {tr_text("📥 Подгрузить комментарии коллег (JSON)…"),
           ClashPanelAction::Kind::ImportReviewJson},
          {tr_text("💾 Экспорт XML (Navisworks)…"), ClashPanelAction::Kind::ExportNavisworksXml},
          {tr_text("📊 Экспорт ведомости CSV…"), ClashPanelAction::Kind::ExportCsv},
          {tr_text("🔗 Сохранить обмен статусами (JSON)…"),
           ClashPanelAction::Kind::ExportReviewJson},
      };
      for (std::size_t i = 0; i < std::size(items); ++i) {
        if (ImGui::MenuItem(drawable_text(items[i].text).c_str()))
          f.action = ClashPanelAction{items[i].kind, {}, false};
        // Other tools read Inside clashes in that stored form; the bundle
        // keeps the kind exactly.
        if (items[i].kind == ClashPanelAction::Kind::ExportNavisworksXml)
          tooltip(
              tr("Коллизии «Внутри» записываются как hard_conservative и читаются обратно как "
                 "«Жёсткое»; обмен статусами (JSON) сохраняет вид точно."));
        if (i == 1) ImGui::Separator();
      }
      ImGui::EndPopup();
    }
    ImGui::SameLine();
  }
  if (ImGui::Button(hide_label.c_str())) state.open = false;
  ImGui::SameLine();
  if (ImGui::Button(close_label.c_str())) state.open = false;
  tooltip(tr("Закрыть панель коллизий"));
}

void source_selector(Frame& f) {
  ClashReviewState& state = f.state;
  std::string own(clash_preset_label(state.settings.preset));
  if (state.last_run) own += fmt::format(" ({})", state.last_run->run.hits.size());
  const bool imported = shown_imported_test(state) != nullptr;
  // The width is given because a Selectable with width 0 fills the row, which would leave no room
  // for the reports beside it. The text after `##` is hidden by ImGui and serves its ID.
  if (ImGui::Selectable((own + "##clash source run").c_str(), !imported, 0,
                        ImVec2(ImGui::CalcTextSize(own.c_str()).x, 0))) {
    state.source = ClashResultSource::Run;
    // A page number from the other list may not exist in this one, so the switch starts at the
    // first page.
    state.page = 0;
  }
  for (std::size_t i = 0; i < state.imported_tests.size(); ++i) {
    const ImportedClashTest& test = state.imported_tests[i];
    // The index in the hidden part keeps the IDs of two reports with equal names and counts apart.
    const std::string label =
        fmt::format("XML: {} ({})##clash source {}", test.name, test.results.size(), i);
    const std::string shown = label.substr(0, label.find("##"));
    same_line_wrapped(ImGui::CalcTextSize(shown.c_str()).x);
    if (ImGui::Selectable(label.c_str(), imported && state.imported_test == i, 0,
                          ImVec2(ImGui::CalcTextSize(shown.c_str()).x, 0))) {
      state.source = ClashResultSource::ImportedTest;
      state.imported_test = i;
      state.page = 0;
    }
  }
}

void choose_preset(ClashSettings& settings, ClashPreset preset) {
  settings.preset = preset;
  // Set on every choice, so picking a preset overrides the checkbox for duplicates in the settings
  // box: Duplicates turns it on and the others turn it off.
  settings.find_duplicates = preset == ClashPreset::Duplicates;
  if (preset != ClashPreset::WholeModel) {
    settings.custom_set_a.reset();
    settings.custom_set_b.reset();
  }
}

void settings_row(Frame& f) {
  ClashReviewState& state = f.state;
  // A percentage stands for a running check. The stop button then takes the place of the start
  // button, so the panel offers no second start.
  if (f.flags.check_percent) {
    const std::string label = tr_format("Проверка коллизий… {0}%", *f.flags.check_percent);
    ImGui::ProgressBar(static_cast<float>(*f.flags.check_percent) / 100.0f, ImVec2(200, 0),
                       label.c_str());
    ImGui::SameLine();
    if (ImGui::Button(tr_text("Остановить проверку")))
      f.action = ClashPanelAction{ClashPanelAction::Kind::StopCheck, {}, false};
  } else if (filled_button(tr_text("Запустить проверку"), kRunFill)) {
    f.action = ClashPanelAction{ClashPanelAction::Kind::RunCheck, {}, false};
  }
  // Before the first run the settings box is open regardless, so there is nothing to toggle yet.
  if (state.last_run) {
    ImGui::SameLine();
    if (ImGui::Selectable(tr_text("Настройки проверки"), state.settings_open, 0,
                          ImVec2(ImGui::CalcTextSize(tr_text("Настройки проверки")).x, 0)))
      state.settings_open = !state.settings_open;
  }
  if (f.flags.compact) return;
  // Walks the enumerators by number, which needs them to run from 0 without gaps and `Duplicates`
  // to stay the last. The loops over group modes and sort keys below rest on the same rule with
  // their own last values.
  for (std::uint8_t p = 0; p <= static_cast<std::uint8_t>(ClashPreset::Duplicates); ++p) {
    const auto preset = static_cast<ClashPreset>(p);
    const std::string label(clash_preset_label(preset));
    same_line_wrapped(ImGui::CalcTextSize(label.c_str()).x + 8);
    if (ImGui::Selectable((label + "##preset").c_str(), state.settings.preset == preset, 0,
                          ImVec2(ImGui::CalcTextSize(label.c_str()).x, 0)))
      choose_preset(state.settings, preset);
  }
}

void drag_double(const char* id, double& value, float speed, double lo, double hi,
                 const char* format) {
  ImGui::SetNextItemWidth(120);
  ImGui::DragScalar(id, ImGuiDataType_Double, &value, speed, &lo, &hi, format,
                    ImGuiSliderFlags_AlwaysClamp);
}

// One set of a custom check: the whole model (no choice) or one category
// of the model's elements, shown translated and kept as the label the
// check selects by.
void category_set_combo(const char* id, std::optional<std::string>& choice,
                        const std::vector<std::string>& categories) {
  const std::string whole(tr("Вся модель"));
  const std::string shown = choice ? std::string(tr(*choice)) : whole;
  ImGui::SetNextItemWidth(180);
  // EndCombo may be called just when BeginCombo returned true, so a closed list leaves here.
  if (!ImGui::BeginCombo((std::string("##") + id).c_str(), shown.c_str())) return;
  if (ImGui::Selectable(whole.c_str(), !choice)) choice.reset();
  for (const std::string& category : categories) {
    // The ID comes from the stored label, so two categories whose translations read the same
    // remain separate entries.
    ImGui::PushID(category.c_str());
    if (ImGui::Selectable(std::string(tr(category)).c_str(), choice == category)) choice = category;
    ImGui::PopID();
  }
  ImGui::EndCombo();
}

void settings_box(Frame& f) {
  ClashReviewState& state = f.state;
  ClashSettings& settings = state.settings;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, rgb(245, 248, 252));
  ImGui::PushStyleColor(ImGuiCol_Border, rgb(197, 207, 214));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
  // This toolkit's child windows cannot size to their content: the box's
  // two grid rows and its option row make a fixed height.
  ImGui::BeginChild("clash settings box", ImVec2(0, ImGui::GetFrameHeightWithSpacing() * 4 + 16),
                    true);
  if (ImGui::BeginTable("clash settings", 4, ImGuiTableFlags_SizingFixedFit)) {
    static ClashSetCategories kept_categories;
    static const std::vector<std::string> no_categories;
    // Categories are asked for under the whole-model preset alone, as the combos that use them are
    // drawn just there. The static object keeps living between frames.
    const std::vector<std::string>& categories =
        settings.preset == ClashPreset::WholeModel ? kept_categories.of(f.model) : no_categories;
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(tr_text("Набор А"));
    ImGui::TableNextColumn();
    if (settings.preset == ClashPreset::WholeModel)
      category_set_combo("clash set A", settings.custom_set_a, categories);
    else
      ImGui::TextUnformatted(std::string(clash_preset_label(settings.preset)).c_str());
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(tr_text("Допуск"));
    ImGui::TableNextColumn();
    // The translated unit goes into the number format itself, so the field shows text such as
    // "10.0 мм".
    const std::string mm = std::string("%.1f") + std::string(tr(" мм"));
    drag_double("##tolerance", settings.tolerance_mm, 0.5f, 0.1, 100.0, mm.c_str());
    tooltip(tr("Пересечения мельче допуска считаются касанием"));
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(tr_text("Набор Б"));
    ImGui::TableNextColumn();
    if (settings.preset == ClashPreset::WholeModel)
      category_set_combo("clash set B", settings.custom_set_b, categories);
    else
      ImGui::TextColored(kHintColour, "%s", tr_text("Задаётся пресетом раздела"));
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(tr_text("Мин. зазор"));
    ImGui::TableNextColumn();
    drag_double("##clearance", settings.clearance_mm, 5.0f, 0.0, 1000.0, mm.c_str());
    tooltip(tr("При 0 мм проверяются только пересечения и вложения"));
    ImGui::EndTable();
  }
  ImGui::Checkbox(tr_text("Искать дубликаты элементов"), &settings.find_duplicates);
  same_line_wrapped(160);
  ImGui::Checkbox(tr_text("Авто-3D-бокс при клике"), &state.auto_box);
  same_line_wrapped(160);
  // The checkbox has a hidden label and its text is drawn after it, as a checkbox label has one
  // colour and the two dots need their own.
  ImGui::Checkbox("##highlight pair", &state.highlight_pair);
  ImGui::SameLine();
  pair_marked_text(tr("Подсветка A=🔴 / B=🟢"));
  same_line_wrapped(200);
  ImGui::TextUnformatted(tr_text("Отступ бокса:"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(90);
  const std::string m = std::string("%.1f") + std::string(tr(" м"));
  ImGui::DragFloat("##box margin", &state.box_margin_m, 0.1f, 0.3f, 5.0f, m.c_str(),
                   ImGuiSliderFlags_AlwaysClamp);
  // EndChild is due whatever BeginChild returned, unlike the ends of tables, combos and popups.
  // One style variable and two colours were pushed above.
  ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);
}

// The caller passes the rows of the source before filtering, so the total does not move with the
// filters.
void status_lines(Frame& f, const std::vector<ClashListRow>& rows) {
  ClashReviewState& state = f.state;
  const std::size_t done = f.view.done;
  if (const ImportedClashTest* test = shown_imported_test(state)) {
    ImGui::TextUnformatted(tr_format("XML-отчёт: {0} коллизий", rows.size()).c_str());
    ImGui::SameLine();
    ImGui::TextUnformatted(tr_format("· Допуск {0} мм · Сделано {1}/{2}",
                                     one_decimal(test->tolerance_mm), done, rows.size())
                               .c_str());
    same_line_wrapped(120);
    ImGui::Checkbox(tr_text("Авто-3D-бокс"), &state.auto_box);
    ImGui::SameLine();
    ImGui::Checkbox("##pair colours", &state.highlight_pair);
    ImGui::SameLine();
    pair_marked_text("🔴/🟢");
    return;
  }
  // Reads `last_run` without a test: the caller has already returned when the panel shows its own
  // run and there is none.
  const quelmar::ClashRun& run = state.last_run->run;
  ImGui::TextUnformatted(tr_format("Найдено {0}", run.hits.size()).c_str());
  ImGui::SameLine();
  ImGui::TextUnformatted(tr_format("· Сделано {0}/{1}", done, run.hits.size()).c_str());
  std::string pairs = tr_format("· Проверено пар {0}", run.pairs_checked);
  if (run.missing_geometry > 0) pairs += tr_format(" · Без геометрии {0}", run.missing_geometry);
  same_line_wrapped(ImGui::CalcTextSize(pairs.c_str()).x);
  ImGui::TextUnformatted(pairs.c_str());
  if (run.truncated) {
    same_line_wrapped(200);
    ImGui::TextColored(kWarnColour, "%s", tr_text("· Достигнут предел результатов"));
  }
}

void filter_bar(Frame& f) {
  ClashReviewState& state = f.state;
  ClashListFilter& filter = state.filter;
  const float width = f.flags.compact ? ImGui::GetContentRegionAvail().x
                                      : std::min(ImGui::GetContentRegionAvail().x, 200.0f);
  ImGui::SetNextItemWidth(width);
  // ImGui edits a plain character buffer, so the text is copied in on each frame and goes back to
  // the filter after an edit. At most 511 bytes fit beside the closing null.
  char buffer[512];
  const std::size_t n = std::min(filter.search_text.size(), sizeof(buffer) - 1);
  std::copy_n(filter.search_text.data(), n, buffer);
  buffer[n] = '\0';
  if (ImGui::InputTextWithHint("##clash search",
                               tr_text("Поиск по ID, категории, имени или комментарию"), buffer,
                               sizeof(buffer))) {
    filter.search_text = buffer;
    f.filters_changed = true;
  }
  same_line_wrapped(130);
  ImGui::SetNextItemWidth(130);
  const std::string kind_text(filter.kind_filter ? clash_kind_label(*filter.kind_filter)
                                                 : tr("Все типы"));
  if (ImGui::BeginCombo("##clash kind filter", kind_text.c_str())) {
    if (ImGui::Selectable(tr_text("Все типы"), !filter.kind_filter)) {
      filter.kind_filter.reset();
      f.filters_changed = true;
    }
    for (const ClashKind kind : kKinds)
      if (ImGui::Selectable(std::string(clash_kind_label(kind)).c_str(),
                            filter.kind_filter == kind)) {
        filter.kind_filter = kind;
        f.filters_changed = true;
      }
    ImGui::EndCombo();
  }
  same_line_wrapped(130);
  ImGui::SetNextItemWidth(130);
  const std::string status_text(filter.status_filter ? clash_status_label(*filter.status_filter)
                                                     : tr("Все статусы"));
  if (ImGui::BeginCombo("##clash status filter", status_text.c_str())) {
    if (ImGui::Selectable(tr_text("Все статусы"), !filter.status_filter)) {
      filter.status_filter.reset();
      f.filters_changed = true;
    }
    for (const ClashStatus status : kStatuses)
      if (ImGui::Selectable(std::string(clash_status_label(status)).c_str(),
                            filter.status_filter == status)) {
        filter.status_filter = status;
        f.filters_changed = true;
      }
    ImGui::EndCombo();
  }
  // The compact layout has no grouping choice, but a mode set earlier still applies to the list.
  if (f.flags.compact) return;
  same_line_wrapped(150);
  ImGui::SetNextItemWidth(150);
  if (ImGui::BeginCombo("##clash group mode",
                        std::string(clash_group_mode_label(state.group_mode)).c_str())) {
    for (std::uint8_t m = 0; m <= static_cast<std::uint8_t>(ClashGroupMode::ByXmlGroup); ++m) {
      const auto mode = static_cast<ClashGroupMode>(m);
      // A new mode leaves `filters_changed` down, as do the sort controls: the page is then
      // settled as on any other frame.
      if (ImGui::Selectable(std::string(clash_group_mode_label(mode)).c_str(),
                            state.group_mode == mode))
        state.group_mode = mode;
    }
    ImGui::EndCombo();
  }
}

void status_toggles(Frame& f) {
  ClashListFilter& filter = f.state.filter;
  if (ImGui::Checkbox(tr_text("Сделано"), &filter.show_done)) f.filters_changed = true;
  const std::array<std::size_t, 5>& counts = f.view.status_counts;
  // `s` indexes three arrays at once: the statuses, their counts and their visibility switches.
  for (std::size_t s = 0; s < 5; ++s) {
    const std::string label =
        fmt::format("{} ({})##status toggle", clash_status_label(kStatuses[s]), counts[s]);
    same_line_wrapped(ImGui::CalcTextSize(label.c_str()).x + 30);
    if (ImGui::Checkbox(label.c_str(), &filter.status_visible[s])) f.filters_changed = true;
  }
}

void sort_combo(const char* id, ClashSortKey& key) {
  ImGui::SetNextItemWidth(120);
  if (ImGui::BeginCombo(id, std::string(clash_sort_key_label(key)).c_str())) {
    for (std::uint8_t k = 0; k <= static_cast<std::uint8_t>(ClashSortKey::Level); ++k) {
      const auto option = static_cast<ClashSortKey>(k);
      if (ImGui::Selectable(std::string(clash_sort_key_label(option)).c_str(), key == option))
        key = option;
    }
    ImGui::EndCombo();
  }
}

void sort_bar(Frame& f) {
  ClashReviewState& state = f.state;
  ImGui::TextUnformatted(tr_text("Сортировка:"));
  ImGui::SameLine();
  sort_combo("##clash sort 1", state.sort_key_1);
  ImGui::SameLine();
  ImGui::TextUnformatted(tr_text("затем:"));
  ImGui::SameLine();
  sort_combo("##clash sort 2", state.sort_key_2);
  ImGui::SameLine();
  if (ImGui::Button(state.sort_ascending ? tr_text("▲ Возр.") : tr_text("▼ Убыв.")))
    state.sort_ascending = !state.sort_ascending;
}

// ---- The list -----------------------------------------------------------

std::string row_title(const Model& model, const ClashReviewMap& reviews, const ClashListRow& row) {
  const ClashKind kind = review_kind(row.hit.fields.kind);
  std::string title(clash_kind_label(kind));
  // Distances are stored in feet: 0.1 becomes 30.48 and is shown as 30.5 mm. Other kinds show no
  // number here.
  if (kind == ClashKind::Clearance)
    title += tr_format(" {0} мм", one_decimal(row.hit.fields.distance * kMillimetresPerFoot));
  title += " · ";
  // The status is part of the title, so a title built before a status edit is out of date after
  // it.
  title += clash_status_label(clash_status_of(reviews, clash_key_of(row)));
  const ClashElementInfo a =
      clash_element_info(model, row.hit.a, row.report_a ? &*row.report_a : nullptr);
  const ClashElementInfo b =
      clash_element_info(model, row.hit.b, row.report_b ? &*row.report_b : nullptr);
  title += fmt::format("\n{} #{} ↔ {} #{}", a.category, row.hit.a, b.category, row.hit.b);
  return title;
}

void list_row(Frame& f, const ClashListRow& row, const std::string& title) {
  ClashReviewState& state = f.state;
  const ClashKey key = clash_key_of(row);
  // The kind is part of the ID, as the same two elements may clash in more than one way: elements
  // 12 and 40 with kind 0 give "12:40:0". The fixed labels inside, such as `##done`, need this to
  // differ from row to row.
  ImGui::PushID(fmt::format("{}:{}:{}", key.lo, key.hi, static_cast<int>(key.kind)).c_str());
  const ClashReviewRecord* record = find_clash_review(state.reviews, key);
  bool done = record && record->done;
  if (ImGui::Checkbox("##done", &done)) {
    // `done` already holds the new value here. Just a reported change leads to a save.
    if (set_clash_done(state.reviews, key, done)) f.reviews_changed = true;
  }
  tooltip(tr("Отметить как «Сделано»"));
  ImGui::SameLine(0, 4);
  if (ImGui::Button("◎")) {
    state.selected = key;
    f.action = ClashPanelAction{ClashPanelAction::Kind::SelectPair, row.hit, false};
  }
  marked_tooltip(
      tr("Прицел: выделить оба элемента в модели (🔴/🟢)"));
  ImGui::SameLine(0, 4);
  const float width = std::max(ImGui::GetContentRegionAvail().x, 120.0f);
  if (ImGui::Selectable(title.c_str(), state.selected == key, 0, ImVec2(width, 38))) {
    state.selected = key;
    f.action = ClashPanelAction{ClashPanelAction::Kind::Focus, row.hit, state.auto_box};
  }
  tooltip(tr("Выбрать оба элемента и приблизить место коллизии в 3D"));
  ImGui::PopID();
}

void clash_list(Frame& f, const std::vector<ClashListRow>& rows) {
  ClashReviewState& state = f.state;
  const std::size_t pages = clash_page_count(rows.size());
  if (pages > 1) {
    // Disabling is the guard: it keeps the button from stepping below page 0, and the one below
    // from stepping past the last page.
    ImGui::BeginDisabled(state.page == 0);
    if (ImGui::Button("◀")) --state.page;
    ImGui::EndDisabled();
    tooltip(tr("Предыдущая страница"));
    ImGui::SameLine();
    ImGui::TextUnformatted(
        tr_format("{0}/{1} · {2} результатов", state.page + 1, pages, rows.size()).c_str());
    ImGui::SameLine();
    ImGui::BeginDisabled(state.page + 1 >= pages);
    if (ImGui::Button("▶")) ++state.page;
    ImGui::EndDisabled();
    tooltip(tr("Следующая страница"));
  }
  ImGui::BeginChild("clash_list_scroll", ImVec2(0, 0));
  ClashListView& view = f.view;
  // Comes after the page buttons, so a click on them shows the new page in this frame.
  refresh_clash_page(view, state, f.model);
  const std::span<const ClashListRow> page = clash_page_rows(rows, state.page);
  // A count that differs from the page's, as after the titles were emptied, means they must be
  // built again. Keeping them saves looking up both elements of a row on each frame. Titles and
  // page rows are paired by index, so the two have to be of equal length before the loops below.
  if (view.titles.size() != page.size()) {
    view.titles.clear();
    for (const ClashListRow& row : page)
      view.titles.push_back(row_title(f.model, state.reviews, row));
  }
  if (state.group_mode == ClashGroupMode::Flat) {
    for (std::size_t i = 0; i < page.size(); ++i) list_row(f, page[i], view.titles[i]);
  } else {
    // The indices in a group count from the start of the page, not of the whole list, and fit the
    // titles as well.
    for (const ClashListGroup& group : view.groups) {
      // With `###` the ID comes from the key alone, so a header stays folded when its counts
      // change.
      const std::string header =
          tr_format("{0} ({1} · сделано {2})", group.key, group.rows.size(), group.done) +
          "###clash_grp" + group.key;
      if (ImGui::CollapsingHeader(header.c_str(), ImGuiTreeNodeFlags_DefaultOpen))
        for (const std::size_t i : group.rows) list_row(f, page[i], view.titles[i]);
    }
  }
  ImGui::EndChild();
}

// ---- The detail pane ----------------------------------------------------

void element_card(Frame& f, const char* title, const ImVec4& colour, std::int64_t id,
                  const std::optional<ImportedClashElement>& report) {
  const ClashElementInfo info = clash_element_info(f.model, id, report ? &*report : nullptr);
  ImGui::TextColored(colour, "●");
  ImGui::SameLine();
  ImGui::TextUnformatted(
      fmt::format("{}: {} #{} · {}", title, info.category, id, info.source).c_str());
  ImGui::TextUnformatted(tr_format("Тип/Имя: {0} · Уровень: {1}", info.name, info.level).c_str());
  if (info.size_mm)
    ImGui::TextUnformatted(tr_format("Габариты: {0} × {1} × {2} мм",
                                     fmt::format("{:.0f}", (*info.size_mm)[0]),
                                     fmt::format("{:.0f}", (*info.size_mm)[1]),
                                     fmt::format("{:.0f}", (*info.size_mm)[2]))
                               .c_str());
}

void detail_pane(Frame& f, const std::vector<ClashListRow>& rows) {
  ClashReviewState& state = f.state;
  std::optional<std::size_t> index;
  // Looks the selected key up in the rows the filters let through. A selection that is filtered
  // out shows the hint below but stays in the state, so it returns when the filters allow it.
  if (state.selected)
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (clash_key_of(rows[i]) == *state.selected) {
        index = i;
        break;
      }
  if (!index) {
    ImGui::PushTextWrapPos(0);
    ImGui::TextColored(kHintColour, "%s",
                       tr_text("Выберите коллизию в списке слева — откроются расчёты Navisworks, "
                               "кнопки 3D-бокса, изоляции и комментариев."));
    ImGui::PopTextWrapPos();
    return;
  }
  const ClashListRow& row = rows[*index];
  const ClashKey key = clash_key_of(row);
  const ClashKind kind = key.kind;
  // Read before the controls below, so a status picked in this frame appears in the heading on the
  // next.
  const ClashStatus status = clash_status_of(state.reviews, key);
  ImGui::TextUnformatted(row.name.c_str());
  ImGui::SameLine();
  ImGui::TextColored(kind_colour(kind), "%s", std::string(clash_kind_label(kind)).c_str());
  ImGui::SameLine();
  ImGui::TextColored(status_colour(status), "• %s",
                     std::string(clash_status_label(status)).c_str());
  ImGui::SameLine();
  ImGui::Text("(%zu/%zu)", *index + 1, rows.size());
  ImGui::SameLine();
  // Disabling also guards the access to `rows[*index - 1]`, which does not exist for the first
  // row; the next button does the same at the end.
  ImGui::BeginDisabled(*index == 0);
  if (ImGui::Button(tr_text("◀ Пред."))) {
    // The steps follow the filtered and sorted list across page borders. They leave `state.page`
    // alone, so the list may be on another page than the selection.
    state.selected = clash_key_of(rows[*index - 1]);
    f.action =
        ClashPanelAction{ClashPanelAction::Kind::Focus, rows[*index - 1].hit, state.auto_box};
  }
  ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::BeginDisabled(*index + 1 >= rows.size());
  if (ImGui::Button(tr_text("След. ▶"))) {
    state.selected = clash_key_of(rows[*index + 1]);
    f.action =
        ClashPanelAction{ClashPanelAction::Kind::Focus, rows[*index + 1].hit, state.auto_box};
  }
  ImGui::EndDisabled();
  ImGui::Dummy(ImVec2(0, 4));
  if (filled_button(tr_text("Показать в 3D-боксе"), kRunFill))
    f.action = ClashPanelAction{ClashPanelAction::Kind::Focus, row.hit, true};
  marked_tooltip(
      tr("Подрезать 3D-вид Section Box вокруг коллизии и подсветить элементы "
         "🔴/🟢"));
  ImGui::SameLine();
  if (ImGui::Button(tr_text("◎ Прицел")))
    f.action = ClashPanelAction{ClashPanelAction::Kind::SelectPair, row.hit, false};
  tooltip(tr("Выделить оба конфликтующих элемента без смены камеры"));
  const std::string isolate = drawable_text(tr("👁 Изолировать пару"));
  same_line_wrapped(button_width(isolate));
  if (ImGui::Button(isolate.c_str()))
    f.action = ClashPanelAction{ClashPanelAction::Kind::IsolatePair, row.hit, false};
  tooltip(tr("Скрыть всю модель кроме двух участников этой коллизии"));

  ImGui::Dummy(ImVec2(0, 6));
  ImGui::TextUnformatted(tr_text("Расчёты коллизии (ядро DORVEK)"));
  if (ImGui::BeginTable("clash_metrics_grid", 2, ImGuiTableFlags_SizingFixedFit)) {
    const quelmar::ClashFields& fields = row.hit.fields;
    // A clearance clash is measured by its distance; the other kinds are measured by their depth.
    // Both are in feet: a depth of 0.05 is shown as 15.2 mm.
    const bool gap = kind == ClashKind::Clearance;
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(gap ? tr_text("Фактический зазор:") : tr_text("Глубина пересечения:"));
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(tr_format("{0} мм", one_decimal((gap ? fields.distance : fields.depth) *
                                                           kMillimetresPerFoot))
                               .c_str());
    // The sides of the zone in whole millimetres. A zone turned inside out counts as 0, while a
    // NaN passes through `std::max` in this argument order and is caught by the test below.
    std::array<double, 3> extent{};
    for (int axis = 0; axis < 3; ++axis)
      extent[axis] = std::round(std::max(fields.zone_max[axis] - fields.zone_min[axis], 0.0) *
                                kMillimetresPerFoot);
    // One sum tests all three sides, as a NaN or an infinity in one of them carries over. After
    // rounding, more than 0.5 means at least 1 mm on some axis. Sides of 300, 200 and 100 mm make
    // 6000000 mm³, shown as 6.00 dm³.
    if (std::isfinite(extent[0] + extent[1] + extent[2]) &&
        std::max({extent[0], extent[1], extent[2]}) > 0.5) {
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(tr_text("Зона пересечения:"));
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(
          tr_format("{0} × {1} × {2} мм ({3} дм³)", fmt::format("{:.0f}", extent[0]),
                    fmt::format("{:.0f}", extent[1]), fmt::format("{:.0f}", extent[2]),
                    fmt::format("{:.2f}", extent[0] * extent[1] * extent[2] / 1e6))
              .c_str());
    }
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(tr_text("Уровень и оси:"));
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(clash_grid_location_label(f.model, fields.point).c_str());
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(tr_text("Точка XYZ:"));
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(tr_format("XYZ {0}, {1}, {2} мм",
                                     fmt::format("{:.0f}", fields.point[0] * kMillimetresPerFoot),
                                     fmt::format("{:.0f}", fields.point[1] * kMillimetresPerFoot),
                                     fmt::format("{:.0f}", fields.point[2] * kMillimetresPerFoot))
                               .c_str());
    ImGui::SameLine();
    if (ImGui::SmallButton(tr_text("Копировать")))
      ImGui::SetClipboardText(clash_point_clipboard_text(fields.point).c_str());
    ImGui::EndTable();
  }
  ImGui::Dummy(ImVec2(0, 6));
  element_card(f, tr_text("Элемент 1"), kElementA, row.hit.a, row.report_a);
  element_card(f, tr_text("Элемент 2"), kElementB, row.hit.b, row.report_b);

  ImGui::Dummy(ImVec2(0, 4));
  ImGui::Text("#%lld ↔ #%lld", static_cast<long long>(row.hit.a),
              static_cast<long long>(row.hit.b));
  ImGui::SameLine();
  ImGui::TextUnformatted(tr_text("Статус"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(130);
  if (ImGui::BeginCombo("##clash review status", std::string(clash_status_label(status)).c_str())) {
    for (const ClashStatus option : kStatuses)
      if (ImGui::Selectable(std::string(clash_status_label(option)).c_str(), option == status) &&
          set_clash_status(state.reviews, key, option))
        f.reviews_changed = true;
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  const ClashReviewRecord* record = find_clash_review(state.reviews, key);
  bool done = record && record->done;
  if (ImGui::Checkbox(tr_text("Сделано"), &done) && set_clash_done(state.reviews, key, done))
    f.reviews_changed = true;
  // The edits above were given the whole review map, so the record is looked up again instead of
  // using the earlier pointer, and the lines below show the result in this frame.
  record = find_clash_review(state.reviews, key);
  if (record && record->done && !record->done_by.empty())
    ImGui::TextColored(
        kDoneLine, "%s",
        tr_format("Отмечено как сделанное: {0} · {1}", record->done_by, record->done_at).c_str());

  ImGui::Dummy(ImVec2(0, 6));
  ImGui::TextUnformatted(tr_text("Комментарии и отметки разделов"));
  if (record && !record->comments.empty()) {
    ImGui::PushTextWrapPos(0);
    for (const ClashComment& comment : record->comments) {
      ImGui::TextUnformatted(comment.source_file.c_str());
      if (comment.done) {
        ImGui::SameLine();
        ImGui::TextColored(rgb(0x16, 0x94, 0x4E), "✓");
      }
      ImGui::SameLine();
      ImGui::TextUnformatted(fmt::format("{}: {}", comment.author, comment.text).c_str());
      if (!comment.at.empty()) {
        ImGui::SameLine();
        ImGui::TextColored(kHintColour, "%s", comment.at.c_str());
      }
    }
    ImGui::PopTextWrapPos();
  }
  // The draft is kept in the panel's state and not per clash, so stepping to another clash leaves
  // it in the field. At most 1023 bytes fit beside the closing null.
  char draft[1024];
  const std::size_t n = std::min(state.comment_draft.size(), sizeof(draft) - 1);
  std::copy_n(state.comment_draft.data(), n, draft);
  draft[n] = '\0';
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 88, 100.0f));
  if (ImGui::InputTextWithHint("##clash comment", tr_text("Комментарий по исправлению…"), draft,
                               sizeof(draft)))
    state.comment_draft = draft;
  // The field returns true on edits and not on Enter, so Enter is recognised by the field losing
  // focus in the frame of the key press; a click elsewhere also ends the field but adds nothing.
  // This must directly follow the field, as it asks about the last item.
  const bool entered =
      ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter));
  ImGui::SameLine();
  // The button comes first in the test because calling it also draws it: with `entered` in front,
  // Enter would skip the button for a frame. A refused comment leaves the draft in place.
  if ((ImGui::Button(tr_text("Добавить")) || entered) &&
      add_clash_comment(state.reviews, key, f.model.name, state.comment_draft)) {
    state.comment_draft.clear();
    f.reviews_changed = true;
  }
}

void panel_body(Frame& f, const std::vector<ClashListRow>& rows) {
  const float width = ImGui::GetContentRegionAvail().x;
  // Two columns need a window of their own and 680 points. The list takes 48 percent within its
  // limits: 700 gives 336, while 1000 would give 480 and is held to 420, which leaves 572 for the
  // pane.
  if (f.flags.in_window && !f.flags.compact && width >= 680) {
    const float left = std::clamp(0.48f * width, 280.0f, 420.0f);
    const float height = std::max(ImGui::GetContentRegionAvail().y, 240.0f);
    ImGui::BeginChild("clash list column", ImVec2(left, height));
    // The list comes first here, so a row clicked in it fills the pane in the same frame. In the
    // single column below the pane is above the list and follows on the next frame.
    clash_list(f, rows);
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("clash_detail_pane", ImVec2(std::max(width - left - 8, 260.0f), height));
    // The list's click of this frame wins over the pane's, as the pane is
    // drawn after it only in the one-column layout.
    std::optional<ClashPanelAction> from_list = f.action;
    detail_pane(f, rows);
    if (from_list && !f.action) f.action = from_list;
    ImGui::EndChild();
    return;
  }
  ImGui::BeginChild("clash panel content", ImVec2(0, 0));
  detail_pane(f, rows);
  ImGui::Separator();
  clash_list(f, rows);
  ImGui::EndChild();
}

}  // namespace

std::optional<ClashPanelAction> clash_panel_content(ClashReviewState& state, const Model& model,
                                                    const ClashPanelFlags& flags) {
  // One clash window per process: its panel keeps the lists it drew.
  static ClashListViews kept;
  Frame f{state, model, flags, kept.for_source(state, model), std::nullopt};
  header_row(f);
  source_selector(f);
  ImGui::Separator();
  // Asked after the source selector, so a switch made in this frame already decides which sections
  // follow.
  const bool own = shown_imported_test(state) == nullptr;
  if (own) {
    settings_row(f);
    if (!state.last_run || state.settings_open) settings_box(f);
  }
  ClashListView& view = f.view;
  // `status_lines` reads the run without a test, so a panel with no run has to leave here. An
  // action from the rows above, such as starting the check, still goes back.
  if (own && !state.last_run) {
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::PushTextWrapPos(0);
    ImGui::TextColored(
        kHintColour, "%s",
        tr_text(
            "Выберите дисциплину (АР ↔ КР, ОВ ↔ КР, ВК ↔ КР, Дубликаты) или «Вся модель» и нажмите "
            "«Запустить проверку», либо откройте XML-отчёт Navisworks через меню «Отчёт»."));
    ImGui::PopTextWrapPos();
    return f.action;
  }
  if (own && !run_is_current(state, model))
    ImGui::TextColored(kWarnColour, "%s",
                       tr_text("Модель или настройки изменились. Запустите проверку снова."));
  status_lines(f, view.source_rows);
  // Returning here skips the save without losing anything, as the review edits are made in the
  // list and the pane below.
  if (view.source_rows.empty()) {
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::TextUnformatted(tr_text("Коллизий не обнаружено."));
    return f.action;
  }
  filter_bar(f);
  if (!flags.compact) {
    status_toggles(f);
    sort_bar(f);
  }
  // Has to come after the filter and sort controls, so that their changes of this frame reach the
  // rows drawn next.
  refresh_clash_shown(view, state, model);
  const std::vector<ClashListRow>& rows = view.rows;
  ImGui::Separator();
  if (rows.empty()) {
    state.page = 0;
    ImGui::TextUnformatted(tr_text("По заданным фильтрам ничего не найдено."));
  } else {
    // The filters may have left fewer pages than before. Whether they were touched goes along, so
    // that the settling can tell a new filter from other changes.
    state.page = settle_clash_page(state.page, rows.size(), f.filters_changed);
    panel_body(f, rows);
  }
  // A failed save keeps the changed records in memory; the next change
  // tries again.
  if (f.reviews_changed) (void)save_clash_state_reviews(state, model);
  return f.action;
}

}  // namespace dorvek
