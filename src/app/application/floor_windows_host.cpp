// The floor offset window and the list of floors and roofs over the editor,
// and what their buttons do to the open project: a new offset becomes the
// model's pending floor offset (one undo step, written by the next save), or
// is written at once into a new RVT copy of the project as a save would write
// it; a row of the list selects its element.

#include <filesystem>

#include <imgui.h>

#include "quelmar/native_floors/floor_offset.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/model_scene.hpp"
#include "src/app/application/open_model.hpp"
#include "src/app/floor_windows/floor_windows_state.hpp"
#include "src/files/safe_write.hpp"
#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"
#include "src/model/edits/native_floor_batch.hpp"
#include "src/model/length_units.hpp"
#include "src/model/save/output_target.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek {
namespace {

void redraw_now(App& app) {
  app.scene = scene_for_model(*app.model);
  if (app.context.request_frame) app.context.request_frame();
}

// The offset into the open model; none on success, else why not.
std::optional<std::string> apply_offset(App& app, ElementId floor, double offset_mm) {
  if (!app.model) return std::nullopt;
  if (app.save_running()) return std::string(tr("Дождитесь окончания сохранения и повторите."));
  if (auto set = app.model->set_floor_level_offset(floor, offset_mm / 304.8); !set)
    return std::move(set.error());
  app.status = tr_format("Смещение перекрытия #{0} изменено на {1} мм.", floor,
                         floor_offset_mm_text(offset_mm));
  redraw_now(app);
  return std::nullopt;
}

// The project as a save would write it, with the floor at its new offset,
// into a new file the user names. Done: true. A cancelled dialog changes
// nothing and keeps the window: false without a message.
std::expected<bool, std::string> save_offset_copy(App& app, ElementId floor, double offset_mm) {
  if (!app.model) return std::unexpected(std::string(tr("Нет открытого проекта.")));
  auto saved = save_native(*app.model);
  if (!saved) return std::unexpected(std::move(saved.error()));
  if (std::optional<std::string> lost = app.report_unwritable_edits(saved->unwritable))
    return std::unexpected(std::move(*lost));
  auto moved = quelmar::set_floor_offset(saved->bytes, floor, offset_mm / 304.8);
  if (!moved) return std::unexpected(floor_offset_error_text(floor, moved.error()));
  if (!app.file_dialogs) return false;
  FileDialogRequest target;
  target.filters.push_back({"Revit", {"rvt"}});
  target.suggested_name = tr_format("{0}_перекрытие_{1}", model_name(*app.model), floor) + ".rvt";
  const std::optional<std::filesystem::path> path = app.file_dialogs->save_file(target);
  if (!path) return false;
  if (std::optional<std::string> refusal = separate_output_refusal(
          *app.model, *path, tr("Выберите отдельный файл для копии с новым смещением.")))
    return std::unexpected(std::move(*refusal));
  auto bytes = moved->copy();
  if (!bytes) return std::unexpected(bytes.error().display());
  if (auto written = write_file_atomic_new(*path, *bytes); !written)
    return std::unexpected(std::move(written.error()));
  app.status = tr_format("Смещение перекрытия {0} записано в {1}.", floor, path->string());
  return true;
}

// Where the field and the buttons lie, said at debug level when they move,
// so that a check driving the window finds them.
void note_window(ImVec2 min, ImVec2 max) {
  static ImVec2 last_min{-1, -1}, last_max{-1, -1};
  if (min.x == last_min.x && min.y == last_min.y && max.x == last_max.x && max.y == last_max.y)
    return;
  last_min = min;
  last_max = max;
  log_debug("floor offset window at {:.0f} {:.0f} to {:.0f} {:.0f}", min.x, min.y, max.x, max.y);
}

// Whether the window over `document` may be drawn: it is dropped once its
// model is gone. Then places it in the middle of the view when it appears.
template <class State>
bool begin_floor_window(App& app, std::optional<State>& state, float width) {
  if (!state) return false;
  if (!app.model || !(state->document == app.model->document_identity)) {
    state.reset();
    return false;
  }
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, {0.5f, 0.5f});
  ImGui::SetNextWindowSize({width, 0}, ImGuiCond_Appearing);
  return true;
}

}  // namespace

void open_floor_offset_window_for(App& app, ElementId floor) {
  if (!app.model) return;
  auto opened = open_floor_offset_window(*app.model, floor);
  if (!opened) {
    app.dialogs.error_notice = ErrorNotice{
        std::string(tr("Не удалось прочитать смещение перекрытия")), std::move(opened.error())};
    return;
  }
  app.floor_windows->offset = std::move(*opened);
  log_info("floor offset window: floor {} at {} mm", floor,
           app.floor_windows->offset->current_offset_mm);
  // A window's first frame places it before it knows its size.
  if (app.context.request_frame) app.context.request_frame();
}

void floor_offset_window_ui(App& app) {
  std::optional<FloorOffsetWindow>& state = app.floor_windows->offset;
  if (!begin_floor_window(app, state, 460)) return;
  const std::string title = std::string(tr("Смещение перекрытия")) + "###native_floor_offset";
  bool open = true;
  std::optional<FloorOffsetAction> action;
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoSavedSettings)) {
    action = floor_offset_window_body(*state, *app.model, floor_offset_rows(*app.model));
    note_window(ImGui::GetWindowPos(), {ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                                        ImGui::GetWindowPos().y + ImGui::GetWindowSize().y});
  }
  ImGui::End();
  if (!open) {
    state.reset();
    return;
  }
  if (!action) return;
  const ElementId floor = state->floor_id;
  if (std::holds_alternative<CancelFloorOffset>(*action)) {
    state.reset();
  } else if (const auto* apply = std::get_if<ApplyToProject>(&*action)) {
    if (std::optional<std::string> refused = apply_offset(app, floor, apply->offset_mm))
      state->message = std::move(*refused);
    else
      state.reset();
  } else if (const auto* copy = std::get_if<SaveNewCopy>(&*action)) {
    auto done = save_offset_copy(app, floor, copy->offset_mm);
    if (!done)
      state->message = std::move(done.error());
    else if (*done)
      state.reset();
  }
}

void floors_roofs_window_ui(App& app) {
  std::optional<FloorsRoofsWindow>& state = app.floor_windows->list;
  if (!begin_floor_window(app, state, state ? state->width : 720)) return;
  const std::string title = std::string(tr("Перекрытия и крыши")) + "###native_floors_roofs";
  bool open = true;
  refresh_floor_offsets(*state, *app.model);
  // The window fits its height when it appears; the form under the rows
  // shows only once a floor is selected, so it fits again then (and when
  // the form goes or gains its refusal line), keeping the user's width.
  const int layout = floors_roofs_layout(*state, *app.model, app.selection);
  if (layout != state->fitted_layout) {
    state->fitted_layout = layout;
    ImGui::SetNextWindowSize({state->width, 0}, ImGuiCond_Always);
    // The fit takes the next frame's content: draw it without waiting for input.
    if (app.context.request_frame) app.context.request_frame();
  }
  FloorsRoofsChoice choice;
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoSavedSettings)) {
    choice = floors_roofs_window_body(*state, *app.model, app.selection);
    state->width = ImGui::GetWindowWidth();
  }
  ImGui::End();
  if (!open) {
    state.reset();
    return;
  }
  if (choice.select) {
    app.selection = {*choice.select};
    ++app.selection_revision;
  }
  if (choice.add_floor) {
    if (app.save_running()) {
      app.status = std::string(tr("Дождитесь окончания сохранения и повторите."));
      return;
    }
    auto added = add_native_floors(*app.model, {*choice.add_floor});
    if (!added) {
      app.dialogs.error_notice = ErrorNotice{
          std::string(tr("Не удалось создать нативное перекрытие")), std::move(added.error())};
      return;
    }
    app.status =
        tr_format("Нативных перекрытий добавлено: {0}. Ctrl+S запишет их в RVT.", added->size());
    redraw_now(app);
    state.reset();
    return;
  }
  if (choice.edit_offset) {
    log_info("floors and roofs: offset of floor {} asked", *choice.edit_offset);
    open_floor_offset_window_for(app, *choice.edit_offset);
  }
}

void open_floors_roofs_window(App& app) {
  if (!app.model) return;
  app.floor_windows->list = open_floors_roofs_window(*app.model);
  if (app.context.request_frame) app.context.request_frame();
}

}  // namespace dorvek
