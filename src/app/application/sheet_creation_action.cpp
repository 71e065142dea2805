// "Создать лист" of the new-sheet window: the sheet, and the plan it asks
// for, written into a copy of the open project. The copy is made and
// checked before the user is asked where it goes, so a refusal costs no
// dialog; the open model stays as it was.

#include <filesystem>
#include <optional>

#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/open_model.hpp"
#include "src/app/commands/sheet_creation_command.hpp"
#include "src/files/safe_write.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/save/output_target.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek {

std::expected<void, std::string> create_sheet_command(App& app, const SheetDialog& dialog) {
  if (!app.model) return std::unexpected(std::string(tr("Нет открытого проекта")));
  auto saved = save_native(*app.model);
  if (!saved) return std::unexpected(std::move(saved.error()));
  if (std::optional<std::string> lost = app.report_unwritable_edits(saved->unwritable))
    return std::unexpected(std::move(*lost));
  auto bytes = saved->bytes.copy();
  if (!bytes) return std::unexpected(bytes.error().display());

  commands::SheetCreationRequest request;
  request.new_plan = dialog.plan_level.has_value();
  request.level_id = dialog.plan_level.value_or(0);
  request.new_plan_name = dialog.plan_name;
  request.texts = {dialog.number, dialog.name, dialog.designed_by};
  request.title_block_type_id = dialog.title_block_type_id;
  request.crop_mm = {dialog.crop_min_mm[0], dialog.crop_min_mm[1], dialog.crop_max_mm[0],
                     dialog.crop_max_mm[1]};
  request.crop_and_place = dialog.crop_to_area;
  auto made = commands::create_sheet_in_copy(std::move(*bytes), request);
  if (!made) return std::unexpected(std::move(made.error()));

  if (!app.file_dialogs) return {};
  FileDialogRequest target;
  target.filters.push_back({"Revit", {"rvt"}});
  target.suggested_name = tr_format("{0}_лист_{1}", model_name(*app.model), made->number) + ".rvt";
  const std::optional<std::filesystem::path> path = app.file_dialogs->save_file(target);
  if (!path) return {};
  if (std::optional<std::string> refusal = separate_output_refusal(
          *app.model, *path, tr("Выберите отдельный файл для нового листа.")))
    return std::unexpected(std::move(*refusal));
  if (auto written = write_file_atomic_new(*path, made->bytes); !written)
    return std::unexpected(std::move(written.error()));
  app.status = tr_format("Создан лист {0} (Revit ID {1}) · {2}", made->number, made->sheet_id,
                         path->string());
  return {};
}

}  // namespace dorvek
