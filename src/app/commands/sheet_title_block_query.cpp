#include "src/app/commands/sheet_title_block_query.hpp"

#include "quelmar/base/limits.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/native_sheets/sheet_title_block.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek::commands {

std::optional<std::string> native_sheet_refusal(const Model& model) {
  if (model.source_file) {
    auto offer = quelmar::find_sheet_title_block(*model.source_file);
    if (!offer) return offer.error().text();
    return std::nullopt;
  }
  const quelmar::SharedBytes& baseline = model.baseline_bytes();
  if (baseline.empty())
    return std::string(
        tr("Модель не прочитана из файла Revit: записывать её изменения не во что."));
  auto file = quelmar::RvtFile::open_shared(
      baseline, quelmar::ReadLimits{quelmar::max_file_bytes, quelmar::max_stream_bytes,
                                    quelmar::max_stream_bytes});
  if (!file) return file.error().display();
  auto offer = quelmar::find_sheet_title_block(*file);
  if (!offer) return offer.error().text();
  return std::nullopt;
}

}  // namespace dorvek::commands
