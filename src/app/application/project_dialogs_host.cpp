/*
 * Draws the units, levels, phases and project information windows with ImGui and carries out what
 * the user asks for in them. Each of these window functions passes rows or working copies to a
 * body function that fills a result, and acts on that result only after `ImGui::End`. Unit labels,
 * phases and information texts are edited in `app.project_dialogs.project_data`; new levels and
 * the length unit go straight to the model. Applying the project information writes its texts as
 * undoable edits where the model has a project information element, then stores the working copies
 * in the model.
 */
#include "src/app/application/project_dialogs_host.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/project_info/project_info.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/model_filter_element.hpp"
#include "src/app/application/project_params_host.hpp"
#include "src/app/application/selection_dialogs_host.hpp"
#include "src/app/application/settings_dialogs_host.hpp"
#include "src/app/application/type_dialogs_host.hpp"
#include "src/app/application/view_dialogs_host.hpp"
#include "src/app/dialogs/level_entry.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/length_units.hpp"
#include "src/model/model.hpp"
#include "src/model/model_quantities.hpp"

namespace dorvek {
namespace {

// An override of the parameter wins over the text read from the file, even when the override is
// empty. An override that holds something other than text is passed over and `read` is returned.
// `model.project_info` is dereferenced unchecked, so the caller must have tested it.
std::optional<std::string> identity_text(const Model& model, std::int64_t param,
                                         const std::optional<std::string>& read) {
  const auto it = model.param_overrides.find({model.project_info->element_id, param});
  if (it != model.param_overrides.end())
    if (const auto* text = std::get_if<quelmar::ParamValue::Text>(&it->second.value))
      return text->value;
  return read;
}

// ImGui identifies a window by its title, so the translated title is also the key under which
// position and size are remembered.
bool begin_dialog(std::string_view title_key, ImVec2 size, bool resizable, bool& close) {
  return begin_project_dialog(tr(title_key), size.x, size.y, resizable, close);
}

// The two settings take different routes: unit labels are edited in place in the working copy,
// while the length unit is edited in a local copy and reaches the model only when the body reports
// a change.
void units_window(App& app) {
  DialogFlags& flags = app.dialogs.project.flags;
  if (!flags.units || !app.model) return;
  UnitsDialogResult result;
  LengthUnit length = app.model->unit;
  if (begin_dialog("Единицы проекта (UN)", {460, 320}, false, result.close))
    units_dialog_body(length, app.project_dialogs.project_data.units, result);
  // ImGui wants `End` after every `Begin`, also when `Begin` returned false for a collapsed or
  // clipped window, so this stays outside the condition.
  ImGui::End();
  if (result.length_changed) {
    // The change may run after this function has returned, so `length` is captured by value and
    // the model is tested again.
    const auto change = [&app, length] {
      if (app.model) app.model->unit = length;
    };
    // A false return means the change was not taken over, and it has to be made here.
    if (!app.hold_while_saving(change)) change();
  }
  if (result.close) flags.units = false;
}

// The rows are a snapshot taken before the body runs. The requests are then handled in turn,
// creation first, so the indices in the result are checked against the level count as it stands by
// then.
void levels_window(App& app) {
  ProjectDialogsState& state = app.dialogs.project;
  if (!state.flags.levels || !app.model) return;
  const std::vector<LevelRow> rows = level_rows(*app.model);
  LevelsDialogResult result;
  if (begin_dialog("Уровни проекта (LL)", {520, 400}, true, result.close))
    levels_dialog_body(rows, state, result);
  ImGui::End();
  if (result.bad_elevation)
    app.status = std::string(tr("Введите числовую отметку уровня в миллиметрах."));
  if (result.create) create_working_level(app, result.create->first, result.create->second);
  if (result.close) state.flags.levels = false;
  if (result.open_view && result.open_view->first < app.model->levels.size()) {
    const auto [index, ceiling] = *result.open_view;
    app.open_view(ceiling ? ViewRef::ceiling_plan(index) : ViewRef::floor_plan(index));
    state.flags.levels = false;
  }
  if (result.rename && *result.rename < app.model->levels.size()) {
    const Level& level = app.model->levels[*result.rename];
    // The rename dialog gets the level's id rather than its index, together with the current name
    // as the text to start from.
    app.dialogs.rename_dialog = RenameDialog{level.id, level.name};
  }
}

void project_info_window(App& app) {
  DialogFlags& flags = app.dialogs.project.flags;
  if (!flags.project_info) return;
  if (!app.model) {
    flags.project_info = false;
    return;
  }
  // Must precede the body, which edits the texts filled in here. It runs on every frame but does
  // its work once per document.
  sync_project_information(app);
  ProjectInfoResult result;
  if (begin_dialog("Сведения о проекте (Project Information)", {460, 380}, true, result.close))
    project_info_dialog_body(app.project_dialogs.project_data.project_info, result);
  ImGui::End();
  if (result.apply) {
    // A save under way writes the model as it was; the edit follows it.
    if (!app.hold_while_saving([&app] { apply_project_information(app); }))
      apply_project_information(app);
  }
  if (result.close) flags.project_info = false;
}

}  // namespace

// Opens the window and returns whether its contents need drawing; the caller must call
// `ImGui::End` either way. `close` is only ever set to true, so the caller initialises it. Size
// and centring apply on first use only, and after that the user's own placement is kept.
bool begin_project_dialog(std::string_view title, float width, float height, bool resizable,
                          bool& close) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_FirstUseEver, {0.5f, 0.5f});
  ImGui::SetNextWindowSize({width, height}, ImGuiCond_FirstUseEver);
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse;
  if (!resizable) flags |= ImGuiWindowFlags_NoResize;
  // A settings window closes as any window does: its close box, or Escape
  // while it has the focus.
  bool open = true;
  const bool shown = ImGui::Begin(std::string(title).c_str(), &open, flags);
  // The focus test concerns the window begun last, so it has to come after `Begin`. Key repeat is
  // off: holding Escape does not go on to close the next window that gets the focus.
  if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
    open = false;
  if (!open) close = true;
  return shown;
}

// Lists the model's phases first, then the custom ones whose id is not taken yet; only the latter
// are marked removable. An element counts once for the phase it was created in and once for the
// one it was demolished in, so one phase can receive both counts from the same element.
std::vector<PhaseRow> phase_rows(const App& app) {
  std::vector<PhaseRow> rows;
  if (!app.model) return rows;
  const Model& model = *app.model;
  for (auto& [id, name] : model_phases(model)) rows.push_back({id, name, 0, 0});
  for (const auto& [id, name] : app.project_dialogs.project_data.custom_phases)
    if (std::ranges::none_of(rows, [id](const PhaseRow& row) { return row.id == id; }))
      rows.push_back({id, name, 0, 0, true});
  for (const auto& [id, element] : model.elements) {
    const std::optional<std::int64_t> created = element_created_phase(model, element);
    const std::optional<std::int64_t> demolished = element_demolished_phase(model, element);
    for (PhaseRow& row : rows) {
      // An empty optional never equals an id, so an element without a phase is counted nowhere.
      if (created == row.id) ++row.created;
      if (demolished == row.id) ++row.demolished;
    }
  }
  return rows;
}

// Adds a phase to the working copy after trimming the name. A blank name is ignored silently,
// while one that is too long, holds control characters or is already listed sets the status and
// leaves the typed text in place.
void add_project_phase(App& app, std::string_view typed) {
  if (!app.model) return;
  const std::string name(trim_unicode_whitespace(typed));
  if (name.empty()) return;
  // The cast matters where `char` is signed: the bytes of a Cyrillic letter in UTF-8 would be
  // negative there and pass for control characters.
  const bool control = std::ranges::any_of(
      name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
  if (name.size() > kMaxLevelNameBytes || control) {
    app.status =
        std::string(tr("Введите имя стадии длиной до 1024 байт без управляющих символов."));
    return;
  }
  std::vector<PhaseRow> rows = phase_rows(app);
  for (const PhaseRow& row : rows)
    if (to_lower_unicode(row.name) == to_lower_unicode(name)) {
      app.status = tr_format("Стадия «{0}» уже есть в проекте.", row.name);
      return;
    }
  const bool own_phases =
      app.model->catalog.geometry && !app.model->catalog.geometry->phases.empty();
  // The new id is one above the highest in use. With file phases 5 and 40 it is 41. Without file
  // phases the count starts from 10, so the first custom phase gets 11 and the next 12.
  std::int64_t id = own_phases ? 0 : 10;
  for (const PhaseRow& row : rows)
    if (own_phases || row.id > 2) id = std::max(id, row.id);
  app.project_dialogs.project_data.custom_phases.emplace_back(id + 1, name);
  app.dialogs.project.new_phase_name.clear();
  app.status = tr_format("Добавлена новая стадия проекта: «{0}».", name);
}

// Removes a custom phase that no element uses. `row` points into the local `rows`, not into
// `custom_phases`, so its name can still be shown after the phase is erased.
void remove_project_phase(App& app, std::int64_t id) {
  if (!app.model) return;
  const std::vector<PhaseRow> rows = phase_rows(app);
  const auto row = std::ranges::find(rows, id, &PhaseRow::id);
  if (row == rows.end()) return;
  if (!row->removable) {
    app.status = tr_format(
        "Стадия «{0}» записана в файле проекта: удаление стадий из файла Revit ещё не встроено.",
        row->name);
    return;
  }
  // Elements created or demolished in it would be left naming a phase the
  // project no longer has.
  if (const std::size_t users = row->created + row->demolished; users != 0) {
    app.status =
        tr_format("Стадия «{0}» не удалена: её используют элементы ({1}).", row->name, users);
    return;
  }
  ProModelData& data = app.project_dialogs.project_data;
  std::erase_if(data.custom_phases, [id](const CustomPhase& phase) { return phase.first == id; });
  // The active view showed up to that phase; it shows all again.
  if (data.active_phase_id == id) {
    data.active_phase_id.reset();
    app.refresh_hidden_elements();
  }
  app.status = tr_format("Стадия «{0}» удалена.", row->name);
}

// The texts as they stand now, with edits not yet saved included. Without a project information
// element all three are absent, which is different from being empty.
ProjectIdentity project_identity(const Model& model) {
  if (!model.project_info) return {};
  const quelmar::ProjectInfo& read = *model.project_info;
  return {identity_text(model, quelmar::kProjectNameParam, read.name),
          identity_text(model, quelmar::kProjectNumberParam, read.number),
          identity_text(model, quelmar::kClientNameParam, read.client)};
}

// The pointer to member lets one function serve every window's flag.
void toggle_project_dialog(App& app, bool DialogFlags::*flag) {
  bool& open = app.dialogs.project.flags.*flag;
  open = !open;
}

// Rows come in sorted order, but `index` still refers to `model.levels`, which is what the
// window's open and rename requests rely on. Levels with a negative id get a suffix in the label
// only; the stored name is untouched.
std::vector<LevelRow> level_rows(const Model& model) {
  std::vector<LevelRow> rows;
  for (const auto& [index, level] : model.sorted_level_indices()) {
    std::string label = level->name;
    if (level->id < 0) label += " · DOR.VEK";
    // Elevations are held in feet and formatted from millimetres: 10 becomes 3048.
    rows.push_back({index, std::move(label), format_length(model.unit, level->elevation * 304.8)});
  }
  return rows;
}

// On success this suggests a name and elevation for the next level, opens the new floor plan and
// closes the levels window. On failure it only reports the error, so the window and the typed
// values stay for another try.
void create_working_level(App& app, std::string_view name, double elevation_mm) {
  if (!app.model) return;
  ProjectDialogsState& state = app.dialogs.project;
  const std::expected<std::size_t, std::string> added =
      app.model->add_working_level(name, elevation_mm / 304.8);
  if (!added) {
    app.status = added.error();
    return;
  }
  state.new_level_name = next_level_name(app.model->levels.size());
  state.new_level_elevation = next_level_elevation(elevation_mm);
  // The message rounds to whole millimetres; the level keeps the elevation as given.
  app.status = fmt::format("Создан рабочий уровень DOR.VEK «{}» ({:.0f} мм).",
                           app.model->levels[*added].name, elevation_mm);
  app.open_view(ViewRef::floor_plan(*added));
  state.flags.levels = false;
}

// Fills the dialog's texts from the model once per document. Without the `synced` test, the call
// on every frame would overwrite what the user is typing. The key is the original name, so
// renaming the document does not trigger a refill.
void sync_project_information(App& app) {
  if (!app.model) return;
  std::optional<std::string>& synced = app.dialogs.project.info_synced_for;
  if (synced == app.model->original_name) return;
  ProProjectInfo& info = app.project_dialogs.project_data.project_info;
  info.name = app.model->name;
  const ProjectIdentity identity = project_identity(*app.model);
  // An absent or empty value leaves the text alone: the name stays the document's, and number and
  // client keep what the working copy already had.
  const auto take = [](std::string& text, const std::optional<std::string>& value) {
    if (value && !value->empty()) text = *value;
  };
  take(info.name, identity.name);
  take(info.number, identity.number);
  take(info.client, identity.client);
  synced = app.model->original_name;
}

// Applies each changed text as its own edit, so one refusal does not stop the others; the refusals
// are gathered into a single status. A model without a project information element has nothing to
// edit, and there a non-blank name renames the document instead.
void apply_project_information(App& app) {
  if (!app.model) return;
  Model& model = *app.model;
  const ProProjectInfo& info = app.project_dialogs.project_data.project_info;
  std::vector<std::string> refusals;
  if (model.project_info) {
    const ProjectIdentity now = project_identity(model);
    // The undo depth before the first edit marks where the grouping below starts.
    const std::uint64_t height = model.history->undo.size();
    const std::array<
        std::tuple<std::int64_t, const std::string*, const std::optional<std::string>*>, 3>
        texts{{{quelmar::kProjectNameParam, &info.name, &now.name},
               {quelmar::kProjectNumberParam, &info.number, &now.number},
               {quelmar::kClientNameParam, &info.client, &now.client}}};
    for (const auto& [param, text, current] : texts) {
      // An unchanged text is no edit: an unedited dialog leaves nothing to save.
      if (*current == *text || (!current->has_value() && text->empty())) continue;
      if (param == quelmar::kProjectNameParam && trim_unicode_whitespace(*text).empty()) {
        refusals.push_back(std::string(tr("Наименование проекта не может быть пустым.")));
        continue;
      }
      if (auto done =
              model.apply_edit(edit::SetParam{model.project_info->element_id, param, *text});
          !done)
        refusals.push_back(done.error());
    }
    // The dialog's one "Применить" is one step back for Ctrl+Z.
    model.group_steps_since(height);
  } else if (const std::string_view name = trim_unicode_whitespace(info.name); !name.empty()) {
    // Comes before the store below, which compares the dialog's name with the model's to decide
    // whether the name is merely the shown default.
    model.name = std::string(name);
  }
  // Stores all the working copies, so phases and unit labels changed in other windows reach the
  // model here too.
  app.store_project_data_in_model();
  if (refusals.empty()) {
    app.status = std::string(tr("Сведения о проекте обновлены (запишутся в .rvt / снимок)."));
    return;
  }
  std::string joined;
  for (const std::string& refusal : refusals) {
    if (!joined.empty()) joined += ' ';
    joined += refusal;
  }
  app.status = tr_format("Сведения о проекте обновлены не полностью: {0}", joined);
}

// The body edits the filter and the active phase directly in the working copy. The refresh comes
// after adding and removing, so it works with the phases as they are then.
static void phases_window(App& app) {
  ProjectDialogsState& state = app.dialogs.project;
  if (!state.flags.phases) return;
  if (!app.model) {
    state.flags.phases = false;
    return;
  }
  const std::vector<PhaseRow> rows = phase_rows(app);
  ProModelData& project = app.project_dialogs.project_data;
  PhasesDialogResult result;
  if (begin_dialog("Стадии проекта (Phasing)", {540, 400}, true, result.close))
    phases_dialog_body(rows, state, project.phase_filter, project.active_phase_id, result);
  ImGui::End();
  if (result.add) add_project_phase(app, *result.add);
  if (result.remove) remove_project_phase(app, *result.remove);
  if (result.filter_changed) {
    app.refresh_hidden_elements();
    app.status =
        tr_format("Фильтр стадий обновлён: {0}.", phase_filter_label(project.phase_filter));
  }
  if (result.close) state.flags.phases = false;
}

// ImGui keeps no widgets between frames, so this has to run in every frame, between `NewFrame` and
// `Render`, for an open window to stay visible.
void App::show_dialogs() {
  visibility_window(*this);
  view_templates_window(*this);
  work_plane_window(*this);
  units_window(*this);
  selection_filter_window(*this);
  levels_window(*this);
  phases_window(*this);
  global_params_window(*this);
  project_params_window(*this);
  assembly_window(*this);
  duplicate_type_window(*this);
  project_info_window(*this);
  shortcuts_window(*this);
  snaps_window(*this);
  find_replace_window(*this);
  materials_window(*this);
  object_styles_window(*this);
  select_by_code_window(*this);
}

}  // namespace dorvek
