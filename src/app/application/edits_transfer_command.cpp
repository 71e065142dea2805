// "Записать изменения в другую версию проекта…": the session's edits written
// into a copy of the project another Revit release saved, as a new file.
// The copy the user picked is read on the file job's thread; here, in the
// frame that takes it, the edits are carried and checked, and only then is
// the user asked where the result goes, so a refusal costs no dialog.

#include <filesystem>
#include <optional>

#include "quelmar/container/reader.hpp"
#include "quelmar/migration/project_history.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/open_model.hpp"
#include "src/files/safe_write.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/save/edits_transfer.hpp"
#include "src/model/save/output_target.hpp"

namespace dorvek {
namespace {

// The release that saved the copy, as its history header says.
std::expected<std::uint32_t, std::string> copy_release(const quelmar::SharedBytes& copy) {
  auto file = quelmar::RvtFile::open_shared(copy, quelmar::ReadLimits{});
  if (!file) return std::unexpected(file.error().display());
  auto history = quelmar::read_project_history(*file);
  if (!history) return std::unexpected(std::move(history.error()));
  return history->revit_year;
}

}  // namespace

std::expected<void, std::string> transfer_edits_command(App& app,
                                                        const quelmar::SharedBytes& copy) {
  if (!app.model) return std::unexpected(std::string(tr("Нет открытого проекта")));
  const auto year = copy_release(copy);
  if (!year) return std::unexpected(year.error());
  auto bytes = transfer_edits_to_copy(*app.model, copy.piece(0, copy.size()), *year);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (!app.file_dialogs) return {};
  FileDialogRequest request;
  request.filters.push_back({"Revit", {"rvt"}});
  request.suggested_name = model_name(*app.model) + "_" + std::to_string(*year) + ".rvt";
  const std::optional<std::filesystem::path> path = app.file_dialogs->save_file(request);
  if (!path) return {};
  if (std::optional<std::string> refusal = separate_output_refusal(
          *app.model, *path, tr("Для результата другой версии выберите отдельный файл.")))
    return std::unexpected(std::move(*refusal));
  auto written = write_file_atomic(*path, *bytes, /*keep_backup=*/true);
  if (!written) return std::unexpected(std::move(written.error()));
  app.status = tr_format("Изменения записаны в {0}, Revit {1}.", *written, *year);
  return {};
}

}  // namespace dorvek
