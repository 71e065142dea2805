// "Стены в шаблон другой версии Revit…": the open project's plain walls
// rebuilt in a template of another release the user picked, written as a
// new file. The template is read on the file job's thread; here the walls
// are written and checked, and only then is the user asked where the
// result goes, so a refusal costs no dialog.

#include <filesystem>
#include <optional>

#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/open_model.hpp"
#include "src/files/safe_write.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/save/file_release.hpp"
#include "src/model/save/output_target.hpp"
#include "src/model/save/wall_transfer.hpp"

namespace dorvek {

std::expected<void, std::string> transfer_walls_command(
    App& app, std::optional<quelmar::SharedBytes> template_bytes) {
  if (!app.model) return std::unexpected(std::string(tr("Нет открытого проекта")));
  std::uint32_t year = 2026;
  std::optional<std::vector<std::uint8_t>> owned;
  if (template_bytes) {
    auto release = saved_release(*template_bytes);
    if (!release) return std::unexpected(release.error());
    year = *release;
    auto copied = template_bytes->copy();
    if (!copied) return std::unexpected(copied.error().display());
    owned = std::move(*copied);
  }
  auto moved = transfer_walls_to_template(*app.model, std::move(owned), year);
  if (!moved) return std::unexpected(std::move(moved.error()));
  if (!app.file_dialogs) return {};
  FileDialogRequest request;
  request.filters.push_back({"Revit", {"rvt"}});
  request.suggested_name = tr_format("{0}_стены_{1}", model_name(*app.model), year) + ".rvt";
  const std::optional<std::filesystem::path> path = app.file_dialogs->save_file(request);
  if (!path) return {};
  if (std::optional<std::string> refusal = separate_output_refusal(
          *app.model, *path, tr("Выберите отдельный файл для результата переноса.")))
    return std::unexpected(std::move(*refusal));
  auto written = write_file_atomic(*path, moved->bytes, /*keep_backup=*/true);
  if (!written) return std::unexpected(std::move(written.error()));
  app.status = tr_format("Записано стен: {0}. Тип «{1}», Revit {2}, {3}.",
                         app.model->elements.size(), moved->wall_type, year, *written);
  return {};
}

}  // namespace dorvek
