#include "src/model/edits/document_whole.hpp"

#include <memory>
#include <utility>

#include "quelmar/base/file_bytes.hpp"
#include "quelmar/container/reader.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/library_refusal.hpp"
#include "src/model/model.hpp"

namespace dorvek {

std::expected<void, std::string> hold_document_whole(Model& model) {
  if (!model.source.reads_on_demand()) return {};
  const auto refused = [](const quelmar::RvtError& error) {
    return std::unexpected(
        tr_format("Изменение не принято: {0}. Откройте файл снова.", library_refusal_text(error)));
  };
  auto whole = quelmar::held_whole(model.source);
  if (!whole) return refused(whole.error());
  // The class table, the element table and the record locations the open
  // found are found again over the held bytes when a save first asks for
  // them: the file over the path is then left reading nothing more.
  std::shared_ptr<const quelmar::RvtFile> reopened;
  if (model.source_file) {
    auto file = quelmar::RvtFile::open_shared(*whole, model.source_file->limits());
    if (!file) return refused(file.error());
    reopened = std::make_shared<const quelmar::RvtFile>(std::move(*file));
  }
  model.source = std::move(*whole);
  model.source_file = std::move(reopened);
  // The save rules judge held bytes only, over a file of their own.
  model.save_rules_document.reset();
  return {};
}

}  // namespace dorvek
