// The category schedule tab: the table under its panel (category, columns,
// itemizing, totals, filter; the export buttons, the two show buttons and
// the counts at its right end) with the column chooser below it when open.
// The table is the one the schedule files are written from. The panel and
// the table only record requests; they are acted on here once drawn.

#include <algorithm>
#include <set>

#include <imgui.h>

#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/model_scene.hpp"
#include "src/app/application/schedule_cell_edit.hpp"
#include "src/app/application/schedule_export_job.hpp"
#include "src/app/application/table_view_cache.hpp"
#include "src/app/commands/header_bars.hpp"
#include "src/app/properties/text_field.hpp"
#include "src/app/views/views_state.hpp"
#include "src/export/schedules/schedule_csv.hpp"
#include "src/export/schedules/schedule_fields.hpp"
#include "src/export/schedules/schedule_table.hpp"
#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/param_text/param_info.hpp"
#include "src/view3d/camera_framing.hpp"

namespace dorvek {

namespace {

constexpr ImU32 kAccent = IM_COL32(0, 115, 217, 255);
constexpr ImU32 kMuted = IM_COL32(89, 105, 117, 255);
constexpr ImU32 kCellText = IM_COL32(36, 51, 63, 255);

// The parameters the category's elements hold, offered as columns by
// caption, in id order.
std::vector<ScheduleField> offered_params(const Model& model, const std::string& category) {
  // Many elements hold the same parameter; the set offers each one once.
  std::set<std::int64_t> ids;
  for (const auto& [id, element] : model.elements)
    if (category_label_for_ifc_class(element.ifc) == category)
      for (const auto& [param, value] : element.params) ids.insert(param);
  std::vector<ScheduleField> out;
  for (const std::int64_t id : ids)
    out.push_back({ScheduleFieldKind::Param, id, param_info(model, id).caption});
  return out;
}

// Rebuilds the table only when the model's address, its revision, the category, the config or the
// units differ from those of the last build, so an idle frame costs a few comparisons. The
// reference points into the shared cache: its table is replaced by the next rebuild, so do not
// keep it beyond the frame.
ScheduleViewCache& schedule_of(App& app, const std::string& category, const ScheduleConfig& config,
                               const ScheduleUnits& units) {
  if (!app.schedule_tabs.cache) app.schedule_tabs.cache = std::make_shared<ScheduleViewCache>();
  ScheduleViewCache& cache = *app.schedule_tabs.cache;
  const Model& model = *app.model;
  if (cache.model != &model || cache.revision != model.revision || cache.category != category ||
      cache.config != config || cache.units != units) {
    // The offered parameters depend on the model and the category alone, so a new filter, sort
    // order or unit skips this walk over the elements.
    if (cache.model != &model || cache.revision != model.revision || cache.category != category)
      cache.offered_params = offered_params(model, category);
    cache.model = &model;
    cache.revision = model.revision;
    cache.category = category;
    cache.config = config;
    cache.units = units;
    cache.table = build_schedule(model, category, config, units);
    log_debug("schedule '{}' built: {} rows, {} columns, {} elements", category,
              cache.table.rows.size(), cache.table.columns.size(), cache.table.total_count);
  }
  return cache;
}

// The selected rows' elements framed in the 3D view.
void zoom_3d_to(App& app, const std::vector<std::int64_t>& ids) {
  ModelBox box = empty_model_box();
  bool any = false;
  for (const std::int64_t id : ids) {
    if (const SceneElement* element = app.scene->find_element(id)) {
      extend_box(box, element->box);
      any = true;
    }
  }
  app.open_view(ViewRef::default_3d());
  if (any) zoom_to_box(app.views->view3d_state, app.views->view3d, box);
}

// The tick is worked out from config.fields on each draw and the list changes only through
// toggle_schedule_field, so the box keeps no state that could drift from the list.
void field_toggle(ScheduleConfig& config, const ScheduleField& field, const std::string& text) {
  bool ticked = std::ranges::find(config.fields, field) != config.fields.end();
  if (ImGui::Checkbox(text.c_str(), &ticked)) toggle_schedule_field(config.fields, field);
}

// Checkboxes in rows that wrap when the next one would pass `full` (the
// width the group started with).
template <typename Draw>
void wrapping(float& used, float full, const std::string& text, Draw draw) {
  // Whether to stay on the line must be decided before the checkbox is drawn, so its width is
  // worked out ahead: the square, the inner gap, the label and the gap to the next item.
  const float width = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x +
                      ImGui::CalcTextSize(text.c_str()).x + ImGui::GetStyle().ItemSpacing.x;
  // With `full` at 300 and boxes 120 wide, the first two share a row (120, then 240); the third
  // would reach 360, so it starts a new row with `used` back at 0. A box wider than the whole row
  // still gets a row to itself.
  if (used > 0 && used + width <= full)
    ImGui::SameLine();
  else
    used = 0;
  draw();
  used += width;
}

void fields_picker(ScheduleConfig& config, const std::vector<ScheduleField>& params) {
  ImGui::TextColored(
      ImGui::ColorConvertU32ToFloat4(kCellText), "%s",
      std::string(tr("Поля спецификации (встроенные и общие параметры ADSK)")).c_str());
  // The chooser's captions use the default units, whereas the grid's headings use the table's own.
  const ScheduleUnits defaults = ScheduleUnits::defaults();
  const float full = ImGui::GetContentRegionAvail().x;
  float used = 0;
  for (const ScheduleFieldKind kind : kBuiltinScheduleFields) {
    const ScheduleField field{kind, 0, {}};
    const std::string text = schedule_field_header(field, defaults);
    wrapping(used, full, text, [&] { field_toggle(config, field, text); });
  }
  if (params.empty()) return;
  ImGui::Separator();
  ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(kAccent), "%s",
                     std::string(tr("Параметры проекта / ADSK:")).c_str());
  // The separator has already ended the previous row, so the count starts afresh for this group.
  used = 0;
  for (const ScheduleField& field : params) {
    // ImGui derives a widget's id from its label, so two parameters with the same caption would
    // act as one checkbox without an id of their own.
    ImGui::PushID(static_cast<int>(field.param_id));
    wrapping(used, full, field.title, [&] { field_toggle(config, field, field.title); });
    ImGui::PopID();
  }
}

// Unset unless a different category was picked in this frame; picking the current one again
// requests nothing.
struct PanelRequests {
  std::optional<std::string> category;
};

// Writes the checkboxes and the filter straight into `config`, which is the caller's working copy;
// the caller compares it with the stored one afterwards. Export and show requests are left in
// `bar`, and a picked category is returned.
PanelRequests schedule_panel(App& app, const std::string& category, ScheduleConfig& config,
                             commands::ScheduleBarState& bar) {
  PanelRequests requests;
  ImGui::SetCursorPos({12, 8});
  ImGui::TextUnformatted(std::string(tr("Спецификация:")).c_str());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(170);
  ImGui::PushStyleColor(ImGuiCol_Text, kAccent);
  const bool open = ImGui::BeginCombo("##sched_cat_pick", category.c_str());
  // Popped as soon as the combo's box is drawn, so the accent colours the current category but not
  // the entries of the open list.
  ImGui::PopStyleColor();
  if (open) {
    for (const std::string& name : distinct_category_names(*app.model)) {
      if (ImGui::Selectable(name.c_str(), name == category) && name != category)
        requests.category = name;
    }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  ImGui::TextDisabled("|");
  ImGui::SameLine();
  // An empty field list stands for the default columns, so the button shows their number instead
  // of 0.
  const std::size_t shown_fields =
      config.fields.empty() ? default_schedule_config().fields.size() : config.fields.size();
  const std::string fields_text = tr_format("Поля ({0})…", shown_fields);
  if (app.schedule_tabs.fields_picker_open)
    ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
  // The click is kept and applied further down. The colour's push and pop both test the same flag,
  // so flipping it between them would unbalance ImGui's style stack.
  const bool toggled = ImGui::Button(fields_text.c_str());
  if (app.schedule_tabs.fields_picker_open) ImGui::PopStyleColor();
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "%s", std::string(tr("Выбрать колонки спецификации (включая параметры ADSK)")).c_str());
  if (toggled) app.schedule_tabs.fields_picker_open = !app.schedule_tabs.fields_picker_open;
  ImGui::SameLine();
  ImGui::Checkbox(std::string(tr("Для каждого экземпляра")).c_str(),
                  &config.itemize_every_instance);
  ImGui::SameLine();
  ImGui::Checkbox(std::string(tr("Итого")).c_str(), &config.show_totals);
  ImGui::SameLine();
  ImGui::TextDisabled("|");
  ImGui::SameLine();
  ImGui::TextUnformatted(std::string(tr("Фильтр:")).c_str());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(140);
  // ImGui edits a fixed buffer. At most 255 bytes are copied in, and the zero fill supplies the
  // terminator that std::string::copy does not write. The stored filter is replaced only when the
  // field reports a change.
  char filter[256] = {};
  config.filter_text.copy(filter, sizeof filter - 1);
  if (ImGui::InputTextWithHint("##sched_filter", std::string(tr("Поиск по таблице…")).c_str(),
                               filter, sizeof filter))
    config.filter_text = filter;
  if (!config.filter_text.empty()) {
    ImGui::SameLine();
    if (ImGui::SmallButton("\u00d7")) config.filter_text.clear();
  }
  ImGui::SameLine();
  commands::show_schedule_bar_actions(bar);
  return requests;
}

// What the user did in the grid in this frame. The ids are copied out of the rows, so acting on a
// request does not depend on the table staying as it was. A click sets either `select` or
// `show_3d`, while edits collect in a list.
struct GridRequests {
  std::optional<std::vector<std::int64_t>> select;
  std::optional<std::vector<std::int64_t>> show_3d;
  std::vector<ScheduleParamEdit> edits;
};

// A Mark, Comments or parameter cell: a label that a click turns into a
// text field; Enter or a click elsewhere records the typed text when it
// changed, Escape drops it.
void editable_cell(std::optional<ScheduleCellEdit>& editing, std::size_t r, std::size_t c,
                   const ScheduleRow& row, const std::string& cell, std::int64_t param,
                   GridRequests& requests) {
  // The open cell is known by its row and column indexes in the table, not by element, and at most
  // one cell is open at a time because `editing` holds a single position.
  if (editing && editing->row == r && editing->column == c) {
    // The keyboard is asked for once, on the first draw of the field. Asking in each frame would
    // pull the focus back, and a click elsewhere could not end the edit.
    if (editing->focus) {
      ImGui::SetKeyboardFocusHere();
      editing->focus = false;
      log_debug("schedule cell {}:{} opened for typing", r, c);
    }
    const TextFieldState field = text_field("##cell", editing->text, {}, 110);
    // The toolkit hands the field the keyboard a frame after it asks: typing
    // before then would go elsewhere.
    if (field.active && !editing->typing) {
      editing->typing = true;
      log_debug("schedule cell {}:{} takes the keyboard", r, c);
    }
    // Tested before the deactivation, because Escape may also deactivate the field; in the other
    // order the text the user meant to drop would be recorded.
    if (escape_pressed()) {
      editing.reset();
    } else if (field.deactivated) {
      // Text left as it was makes no request, so opening a cell and leaving it adds no undo step.
      if (editing->text != cell) requests.edits.push_back({row.ids, param, editing->text});
      editing.reset();
    }
    return;
  }
  const bool empty = cell.empty();
  ImGui::PushStyleColor(ImGuiCol_Text, empty ? kMuted : kCellText);
  // ImGui hides what follows ## but uses it in the id. The ellipsis gives an empty cell something
  // visible to click.
  const std::string shown = (empty ? std::string("\u2026") : cell) + "##cell";
  const bool clicked = ImGui::Selectable(shown.c_str(), false);
  ImGui::PopStyleColor();
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "%s",
        std::string(tr("Щёлкните для редактирования параметра прямо в спецификации")).c_str());
  // The edit starts from the cell's present text with the focus still to be asked for; the text
  // field itself appears on the next draw.
  if (clicked) editing = ScheduleCellEdit{r, c, cell, true, false};
}

std::string sort_mark(const ScheduleConfig& config) {
  return std::string(config.sort_desc ? tr(" (убыв.)") : tr(" (возр.)"));
}

// A stored sort column beyond the last field means the count column, so it is clamped before the
// comparison. With 4 fields the count column is 4: a stored 9 reads as 4, and a click on the count
// heading then reverses the direction instead of choosing the column anew.
void sort_by(ScheduleConfig& config, std::size_t column, std::size_t count_column) {
  const std::size_t current = std::min<std::uint64_t>(config.sort_col, count_column);
  if (current == column) {
    config.sort_desc = !config.sort_desc;
  } else {
    config.sort_col = column;
    // The count column starts with the largest groups.
    config.sort_desc = column == count_column;
  }
}

// Draws one column per field and a last one for the element count. It changes just the sort
// settings in `config` and the open cell in `editing`; everything else goes back as requests. The
// rows come from a table built earlier, so a new sort order does not show until the table is
// rebuilt.
GridRequests schedule_grid(const App& app, const ScheduleTable& table, ScheduleConfig& config,
                           std::optional<ScheduleCellEdit>& editing) {
  GridRequests requests;
  const std::size_t n = table.columns.size();
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders |
                                ImGuiTableFlags_ScrollY | ImGuiTableFlags_ScrollX |
                                ImGuiTableFlags_Resizable | ImGuiTableFlags_SizingFixedFit;
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(12, 4));
  // With the category in the id, ImGui keeps the column widths and the scroll position of each
  // category's table apart.
  const std::string id = "pro_schedule_grid" + table.category;
  if (ImGui::BeginTable(id.c_str(), static_cast<int>(n + 1), flags)) {
    for (std::size_t c = 0; c <= n; ++c)
      ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, c < 2 ? 200.0f : 110.0f);
    // Keeps the first column and the top two rows, the letters and the headings, in place while
    // the rest scrolls.
    ImGui::TableSetupScrollFreeze(1, 2);
    const std::size_t sort_col = std::min<std::uint64_t>(config.sort_col, n);
    // The column letters of a spreadsheet, A to Z and again.
    ImGui::TableNextRow();
    for (std::size_t c = 0; c <= n; ++c) {
      ImGui::TableNextColumn();
      const char letter[2] = {static_cast<char>('A' + c % 26), 0};
      ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(kMuted), "%s", letter);
    }
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
    for (std::size_t c = 0; c <= n; ++c) {
      ImGui::TableNextColumn();
      const std::string mark = c == sort_col ? sort_mark(config) : std::string();
      // Index n is the count column. It has no entry in table.columns, so its heading is made
      // separately.
      const std::string title = c < n ? schedule_field_header(table.columns[c], table.units) + mark
                                      : tr_format("Кол-во{0}", mark);
      // Headings may be equal, and the sort mark changes a heading's text; the column index keeps
      // the buttons' ids distinct.
      ImGui::PushID(static_cast<int>(c));
      ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
      if (ImGui::SmallButton(title.c_str())) sort_by(config, c, n);
      ImGui::PopStyleColor();
      ImGui::PopID();
    }
    const std::string hint(tr("Щелчок — выделить в модели; двойной щелчок — показать в 3D"));
    // Submits just the rows in sight, so a long schedule costs no more per frame than a short one.
    // The clipper takes the rows to be equally high, so a cell that grew to several lines would
    // upset the scrolling.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(table.rows.size()));
    while (clipper.Step()) {
      for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
        const ScheduleRow& row = table.rows[static_cast<std::size_t>(r)];
        // A row is highlighted when all its elements are selected. all_of is true for an empty
        // range, so a row without ids is ruled out first.
        const bool selected = !row.ids.empty() && !app.selection.empty() &&
                              std::ranges::all_of(row.ids, [&](std::int64_t element) {
                                return app.selection.contains(element);
                              });
        ImGui::TableNextRow();
        // The editable cells all use the label ##cell; the row index here and the column index
        // pushed further down make their ids unique.
        ImGui::PushID(r);
        for (std::size_t c = 0; c < n; ++c) {
          ImGui::TableNextColumn();
          // A row with fewer cells than there are columns shows blanks instead of being read past
          // its end.
          const std::string& cell = c < row.cells.size() ? row.cells[c] : std::string();
          // The first column is the row's handle even when its field is an editable one; cells
          // open for typing from the second column on.
          if (c == 0) {
            const std::string shown = cell.empty() ? std::string("\u2014") : cell;
            // The selectable spans the whole row, so a click on a read-only cell selects the row
            // too. Overlap is allowed so that the editable cells, drawn later on top of it, can
            // take their own clicks.
            if (ImGui::Selectable(shown.c_str(), selected,
                                  ImGuiSelectableFlags_SpanAllColumns |
                                      ImGuiSelectableFlags_AllowDoubleClick |
                                      ImGuiSelectableFlags_AllowItemOverlap)) {
              // The first click of a double click has already passed as a plain one, so the row is
              // selected before the second click asks for the 3D view.
              if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
                requests.show_3d = row.ids;
              else
                requests.select = row.ids;
            }
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", hint.c_str());
          } else if (const std::optional<std::int64_t> param =
                         editable_parameter_id(table.columns[c])) {
            ImGui::PushID(static_cast<int>(c));
            editable_cell(editing, static_cast<std::size_t>(r), c, row, cell, *param, requests);
            ImGui::PopID();
          } else {
            ImGui::TextUnformatted(cell.c_str());
          }
        }
        ImGui::TableNextColumn();
        ImGui::Text("%llu", static_cast<unsigned long long>(row.count));
        ImGui::PopID();
      }
    }
    // Submitted after the clipper has finished, so the totals follow the last row and scroll with
    // the table instead of staying in sight.
    if (config.show_totals) {
      ImGui::TableNextRow();
      for (std::size_t c = 0; c < n; ++c) {
        ImGui::TableNextColumn();
        const ScheduleFieldKind kind = table.columns[c].kind;
        std::string text;
        // Lengths, areas and volumes get a sum and other kinds stay blank. Lengths are labelled in
        // metres whatever the project's units are, while areas and volumes take the table's unit.
        if (kind == ScheduleFieldKind::LengthM)
          text = tr_format("{0} м", schedule_total_text(table, c));
        else if (kind == ScheduleFieldKind::AreaM2)
          text = schedule_total_text(table, c) + " " + table.units.area_unit;
        else if (kind == ScheduleFieldKind::VolumeM3)
          text = schedule_total_text(table, c) + " " + table.units.volume_unit;
        // The label gives way to a sum: if the first column is itself an area, its total is shown
        // there instead.
        if (c == 0 && text.empty())
          ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(kAccent), "%s",
                             std::string(tr("ИТОГО")).c_str());
        else
          ImGui::TextUnformatted(text.c_str());
      }
      ImGui::TableNextColumn();
      ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(kAccent), "%llu",
                         static_cast<unsigned long long>(table.total_count));
    }
    ImGui::EndTable();
  }
  // The padding was pushed before BeginTable, so it is popped whether or not the table was shown;
  // EndTable belongs to a successful begin alone.
  ImGui::PopStyleVar();
  return requests;
}

// While app.document.export_job holds a handle, another request changes nothing but the status
// line. Without file dialogs no job is started either.
void start_schedule_export(App& app, const ScheduleTable& table, ScheduleFileKind kind) {
  if (app.document.export_job) {
    app.status = std::string(tr("Экспорт уже идёт: дождитесь его окончания."));
    return;
  }
  if (!app.file_dialogs) {
    app.status = std::string(tr("Окно сохранения файла недоступно: экспорт не записан."));
    return;
  }
  // The job gets a snapshot of the model and its own copy of the table, so editing can go on while
  // the file is made. The callback runs after this function has returned: `app` is held by
  // reference and must still exist then, and the category is copied because the cached table may
  // have been rebuilt.
  app.document.export_job = start_schedule_export_job(
      app.jobs, app.file_dialogs, export_snapshot(*app.model), table, kind,
      app.context.request_frame, [&app, kind, category = table.category](ExportJobResult result) {
        const bool csv = kind == ScheduleFileKind::Csv;
        switch (result.outcome) {
          // Cancelling was the user's own choice, so it leaves no message; a failure opens a
          // notice and a written file is named in the status line.
          case ExportJobResult::Outcome::Cancelled: break;
          case ExportJobResult::Outcome::Failed:
            log_warn("the schedule file was not written: {}", result.detail);
            app.dialogs.error_notice = ErrorNotice{
                std::string(csv ? tr("Не удалось сохранить CSV") : tr("Не удалось сохранить XLSX")),
                result.detail};
            break;
          case ExportJobResult::Outcome::Written:
            log_info("schedule file written: {} ({} bytes)", result.path.string(), result.bytes);
            app.status = tr_format(csv ? "Спецификация «{0}» сохранена в CSV: {1}"
                                       : "Спецификация «{0}» сохранена в Excel (.xlsx): {1}",
                                   category, result.path.string());
            break;
        }
      });
}

// Replaces the selection instead of adding to it, and repeated ids collapse in the set. The
// revision is raised in the same place so that whoever compares it notices the change.
void select_elements(App& app, const std::vector<std::int64_t>& ids) {
  app.selection = std::set<std::int64_t>(ids.begin(), ids.end());
  ++app.selection_revision;
}

}  // namespace

void schedule_view_ui(App& app, const ViewRef& view) {
  if (!app.model) return;
  commands::ScheduleBarState& bar = app.schedule_tabs.bars[view.category];
  auto& configs = app.project_dialogs.project_data.schedule_configs;
  // The widgets edit this copy, and it is stored further down if it changed. A category opened for
  // the first time gets the default config; an existing one is left alone.
  ScheduleConfig config =
      configs.try_emplace(view.category, default_schedule_config()).first->second;
  const ScheduleUnits units = schedule_units_of(app.project_dialogs.project_data.units);
  // Built before the panel and the grid are drawn, so a filter, column or sort change made in this
  // frame shows in the next one.
  ScheduleViewCache& built = schedule_of(app, view.category, config, units);
  const ScheduleTable& table = built.table;
  // The bar's figures are set before the panel draws it, so they match the table shown in the same
  // frame.
  bar.selected_row_elements = app.selection;
  bar.rows = table.rows.size();
  bar.elements = table.total_count;

  const PanelRequests panel = schedule_panel(app, view.category, config, bar);
  if (app.schedule_tabs.fields_picker_open) {
    ImGui::SetCursorPosX(12);
    // A framed box around the chooser, as tall as its rows.
    ImGui::BeginGroup();
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x - 12, 2));
    fields_picker(config, built.offered_params);
    ImGui::Dummy(ImVec2(0, 2));
    ImGui::EndGroup();
    ImGui::GetWindowDrawList()->AddRect(
        ImVec2(ImGui::GetItemRectMin().x - 6, ImGui::GetItemRectMin().y),
        ImVec2(ImGui::GetItemRectMax().x + 6, ImGui::GetItemRectMax().y), kMuted, 3.0f);
  }
  ImGui::SetCursorPosX(12);
  ImGui::PushStyleColor(ImGuiCol_Text, kMuted);
  ImGui::TextUnformatted(
      tr_format("<Ведомость: {0}>  — щёлкните по заголовку для сортировки, по строке для "
                "выделения в 3D, по ячейке Марка/ADSK для правки",
                view.category)
          .c_str());
  ImGui::PopStyleColor();
  GridRequests grid = schedule_grid(app, table, config, built.editing);

  // Requests, now that everything is drawn.
  if (config != configs[view.category]) configs[view.category] = config;
  // Exports start before the edits below are applied, so the file holds the table that was on
  // screen. The exchange clears the flag, so one press starts one export.
  if (std::exchange(bar.export_csv, false))
    start_schedule_export(app, table, ScheduleFileKind::Csv);
  if (std::exchange(bar.export_xlsx, false))
    start_schedule_export(app, table, ScheduleFileKind::Xlsx);
  for (ScheduleParamEdit& edit : grid.edits) {
    // While the window's save runs, the edit waits for it.
    auto apply = [&app, edit = std::move(edit)] {
      // The edit may be held and run long after this frame, when the model could be gone. For the
      // same reason the closure owns the edit instead of referring to `grid`.
      if (!app.model) return;
      app.status = apply_schedule_param_edit(*app.model, edit);
      log_info("schedule edit: {}", app.status);
      // The edit changed the model, so the scene is obtained again from its new state.
      app.scene = scene_for_model(*app.model);
    };
    // A true result means the edit was taken over for later; running it here as well would apply
    // it twice.
    if (!app.hold_while_saving(apply)) apply();
  }
  if (grid.select) {
    select_elements(app, *grid.select);
    app.status = tr_format("Из спецификации выбрано элементов: {0}.", grid.select->size());
  }
  // Without ids there is nothing to show, so the selection, the view and the status line are all
  // left alone.
  if (grid.show_3d && !grid.show_3d->empty()) {
    select_elements(app, *grid.show_3d);
    zoom_3d_to(app, *grid.show_3d);
    app.status = tr_format("Ведомость → 3D: показано элементов — {0}.", grid.show_3d->size());
  }
  // The exchange takes the request out of the bar, so it is carried out once and not again in the
  // next frame.
  if (std::optional<std::vector<std::int64_t>> ids = std::exchange(bar.show_on_plan, {});
      ids && !ids->empty()) {
    select_elements(app, *ids);
    app.execute_command(commands::Command::of(commands::CommandId::OpenFloorPlan));
    app.status = tr_format("Ведомость → план: показано элементов — {0}.", ids->size());
  }
  if (std::optional<std::vector<std::int64_t>> ids = std::exchange(bar.zoom_in_3d, {});
      ids && !ids->empty()) {
    select_elements(app, *ids);
    zoom_3d_to(app, *ids);
    app.status = tr_format("Ведомость → 3D: показано элементов — {0}.", ids->size());
  }
  // Comes last, so the requests made in this schedule are carried out before another one opens.
  if (panel.category) app.open_view(ViewRef{ViewRef::Kind::CategorySchedule, 0, *panel.category});
}

}  // namespace dorvek
