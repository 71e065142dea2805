// New projects from template projects: the template's own file, its project
// information renamed, read as any document is. The built-in templates are
// the empty projects the program carries; they hold no element, so a new
// project opens empty and has no sample wall (see data/templates).

#include <utility>

#include "quelmar/project_info/project_from_template.hpp"
#include "quelmar/schema/file_records.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/builtin_templates/builtin_templates.hpp"
#include "src/model/model.hpp"
#include "src/model/template_wall_record.hpp"

namespace dorvek {

std::expected<std::pair<Model, ReadStats>, std::string> Model::create_from_template(
    std::vector<std::uint8_t> template_bytes, std::string_view name) {
  std::uint32_t year = 0;
  {
    auto file =
        quelmar::RvtFile::open_shared(quelmar::SharedBytes(template_bytes), quelmar::ReadLimits{});
    if (!file) return std::unexpected(file.error().display());
    auto info = quelmar::basic_file_info(*file);
    if (!info) return std::unexpected(info.error().display());
    year = info->version;
  }
  quelmar::NewProjectSettings settings;
  settings.name = std::string(name);
  settings.version = year;
  auto made = quelmar::create_project_from_template(template_bytes, settings);
  template_bytes = {};  // released before the read, which holds the new bytes
  if (!made) return std::unexpected(made.error().display());
  auto read = from_rvt_source(quelmar::SharedBytes(std::move(*made)), name,
                              /*allow_blank_template=*/true);
  if (!read) return std::unexpected(read.error());
  Model& model = read->first;
  model.name = std::string(name);
  model.original_name = std::string(name) + ".rvt";
  model.path.reset();
  model.saved_file.reset();
  return read;
}

std::expected<std::pair<Model, ReadStats>, std::string> Model::new_project(std::string_view name,
                                                                           std::uint32_t year) {
  const auto member = builtin_template_member(year);
  if (!member)
    return std::unexpected(tr_format(
        "Для Revit {0} нет встроенного пустого шаблона — выберите свой базовый файл .rvt версии "
        "{1}.",
        year, year));
  auto bytes = gunzip_template(*member);
  if (!bytes) return std::unexpected(bytes.error());
  auto read = create_from_template(std::move(*bytes), name);
  if (!read) return read;
  // The carried templates are empty projects: one that reads with any
  // element, or as another release, is not the template this build made.
  const Model& model = read->first;
  if (model.rvt_version != year || !model.elements.empty())
    return std::unexpected(tr_format("Некорректный метрический шаблон Revit {0}", year));
  return read;
}

std::expected<Model, std::string> load_template_wall_record(const Model& model,
                                                            std::string_view name) {
  constexpr std::uint32_t kYear = 2026;
  if (model.rvt_version != kYear || !model.elements.empty())
    return std::unexpected(
        tr_format("Стена-образец шаблона добавляется только в пустой проект Revit {0}.", kYear));
  const auto member = builtin_template_member(kYear);
  if (!member)
    return std::unexpected(tr_format(
        "Для Revit {0} нет встроенного пустого шаблона — выберите свой базовый файл .rvt версии "
        "{1}.",
        kYear, kYear));
  auto bytes = gunzip_template(*member);
  if (!bytes) return std::unexpected(bytes.error());
  auto read = Model::from_rvt_source(quelmar::SharedBytes(std::move(*bytes)), name,
                                     /*allow_blank_template=*/false);
  if (!read) return std::unexpected(read.error());
  const Model& carried = read->first;
  if (!carried.wall_template || carried.elements.size() != 1)
    return std::unexpected(
        tr_format("Во встроенном шаблоне Revit {0} нет стены-образца: стены проекта строятся без "
                  "нативного образца.",
                  kYear));
  // A template's wall refers to the template's own phases, styles and
  // materials, which a document of another history does not hold under the
  // same ids: the record cannot be put into the document as it is.
  return std::unexpected(tr_format(
      "Стену-образец шаблона Revit {0} нельзя перенести в документ другой истории.", kYear));
}

}  // namespace dorvek
