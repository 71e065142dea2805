#include <filesystem>
#include <optional>

#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/files/safe_write.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/save/coordination_copy.hpp"
#include "src/model/save/file_release.hpp"

namespace dorvek {

std::expected<void, std::string> coordination_copy_command(
    App& app, std::optional<std::vector<std::uint8_t>> template_bytes, std::uint32_t year) {
  if (!app.model) return std::unexpected(std::string(tr("Нет открытого проекта")));
  if (!app.file_dialogs) return {};
  FileDialogRequest request;
  request.filters.push_back({"Revit", {"rvt"}});
  request.suggested_name = tr_format("{0}_координация_{1}", model_name(*app.model), year) + ".rvt";
  const std::optional<std::filesystem::path> path = app.file_dialogs->save_file(request);
  if (!path) return {};
  // Judged before the copy is made: a refused target costs no writing, and
  // the copy never reaches a file it must not replace.
  if (std::optional<std::string> refusal = coordination_copy_target_refusal(*app.model, *path))
    return std::unexpected(std::move(*refusal));
  auto bytes = write_coordination_copy(*app.model, std::move(template_bytes), year);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto written = write_file_atomic(*path, *bytes, /*keep_backup=*/false);
  if (!written) return std::unexpected(std::move(written.error()));
  app.status = tr_format("Координационная модель Revit {0} сохранена в {1}.", year, *written);
  return {};
}

std::expected<void, std::string> coordination_copy_into_template(
    App& app, const quelmar::SharedBytes& template_bytes) {
  // The template's own release names the copy and is the one it must have.
  const auto year = saved_release(template_bytes);
  if (!year) return std::unexpected(year.error());
  auto bytes = template_bytes.copy();
  if (!bytes) return std::unexpected(bytes.error().display());
  return coordination_copy_command(app, std::move(*bytes), *year);
}

}  // namespace dorvek
