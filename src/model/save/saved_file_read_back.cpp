#include "src/model/save/saved_file_read_back.hpp"

#include <memory>

#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/save/saved_records_check.hpp"

namespace dorvek {
namespace {

// The ids the written file's element table lists, which the deletions are
// checked against; none when neither file has a table that reads (a file
// whose table read before the save must have one after it).
std::expected<std::shared_ptr<const quelmar::ElementIdSet>, std::string> written_element_table(
    const quelmar::SharedBytes& written, const quelmar::SharedBytes& baseline) {
  auto file = quelmar::RvtFile::open(written);
  if (!file) return std::unexpected(file.error().display());
  auto table = quelmar::element_id_set(*file);
  if (table) return std::move(*table);
  auto before = quelmar::RvtFile::open(baseline);
  if (before && quelmar::element_id_set(*before)) return std::unexpected(table.error().display());
  return nullptr;
}

std::string reread_name(const Model& model) {
  if (model.path) return model.path->filename().string();
  return model.name + "." + model.document_kind.value_or("rvt");
}

}  // namespace

std::expected<void, std::string> read_back_saved_file(
    const Model& model, const quelmar::EditJournal& written,
    const std::map<ElementId, ElementId>& copy_ids, const std::vector<std::int64_t>& session_ids,
    const quelmar::SharedBytes& out, const quelmar::SharedBytes& baseline) {
  // The re-read shares the buffer and is dropped before the caller hands
  // the buffer on.
  auto reread = Model::from_rvt_source(out, reread_name(model), false);
  if (!reread) return std::unexpected(reread.error());
  const Model& file = reread->first;
  if (model.rvt_version && file.rvt_version != model.rvt_version)
    return std::unexpected(tr_format("Ожидался Revit {0}, прочитана версия {1}", *model.rvt_version,
                                     file.rvt_version.value_or(0)));
  auto table = written_element_table(out, baseline);
  if (!table) return std::unexpected(table.error());
  return check_saved_records(model, written, copy_ids, session_ids, file, table->get());
}

}  // namespace dorvek
