/*
 * Looks up the title block offer for a new sheet, taking the model's already opened source file
 * when there is one and otherwise opening its baseline bytes. Both routes end in the same search,
 * and each failure comes back as text to show.
 */
#include "src/app/commands/sheet_title_block_query.hpp"

#include "quelmar/base/limits.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/native_sheets/sheet_title_block.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek::commands {

std::expected<quelmar::SheetTitleBlockOffer, std::string> native_sheet_offer(const Model& model) {
  const auto offered = [](const quelmar::RvtFile& file)
      -> std::expected<quelmar::SheetTitleBlockOffer, std::string> {
    auto offer = quelmar::find_sheet_title_block(file);
    if (!offer) return std::unexpected(offer.error().text());
    return std::move(*offer);
  };
  if (model.source_file) return offered(*model.source_file);
  const quelmar::SharedBytes& baseline = model.baseline_bytes();
  if (baseline.empty())
    return std::unexpected(
        std::string(tr("Модель не прочитана из файла Revit: записывать её изменения не во что.")));
  // `file` is local and lives until the search returns, so the offer is taken before it closes.
  auto file = quelmar::RvtFile::open_shared(
      baseline, quelmar::ReadLimits{quelmar::max_file_bytes, quelmar::max_stream_bytes,
                                    quelmar::max_stream_bytes});
  if (!file) return std::unexpected(file.error().display());
  return offered(*file);
}

std::optional<std::string> native_sheet_refusal(const Model& model) {
  // This runs the full search and drops the offer; nullopt means one was found.
  auto offer = native_sheet_offer(model);
  if (!offer) return std::move(offer.error());
  return std::nullopt;
}

}  // namespace dorvek::commands
