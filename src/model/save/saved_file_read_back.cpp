#include "src/model/save/saved_file_read_back.hpp"

#include <memory>
#include <optional>
#include <set>

#include <tbb/parallel_invoke.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model_build.hpp"
#include "src/model/save/rewritten_partitions.hpp"
#include "src/model/save/saved_records_check.hpp"

namespace dorvek {
namespace {

using Op = quelmar::EditCommand::Op;
using BuiltModel = std::expected<std::pair<Model, ReadStats>, std::string>;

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

std::expected<void, std::string> same_release(const Model& model, const Model& file) {
  if (model.rvt_version && file.rvt_version != model.rvt_version)
    return std::unexpected(tr_format("Ожидался Revit {0}, прочитана версия {1}", *model.rvt_version,
                                     file.rvt_version.value_or(0)));
  return {};
}

bool is_level(const Model& model, std::int64_t id) {
  for (const Level& level : model.levels)
    if (level.id == id) return true;
  return false;
}

// The session's edits may be read back from the partitions they rewrote
// when they change only records the open file already had: no copies or
// additions (whose ids the file chooses), and nothing done to a level but
// a new name (a level's height reaches every element hosted on it,
// wherever that is stored). The open model must still hold the elements
// as the baseline gave them, for everything outside those partitions is
// compared with them.
bool edits_stay_in_their_partitions(const Model& model, const quelmar::EditJournal& written,
                                    const std::map<ElementId, ElementId>& copy_ids,
                                    const std::vector<std::int64_t>& session_ids,
                                    const quelmar::SharedBytes& baseline) {
  if (!copy_ids.empty() || !session_ids.empty() || !model.base) return false;
  if (baseline.span().data() != model.source.span().data() ||
      baseline.size() != model.source.size())
    return false;
  for (const auto& [id, e] : model.elements)
    if (is_authored_element_id(id)) return false;
  for (const quelmar::EditCommand& command : written.commands) {
    const Op& op = command.op;
    if (std::holds_alternative<quelmar::edit_op::Copy>(op) ||
        std::holds_alternative<quelmar::edit_op::CopyWall>(op))
      return false;
    const std::int64_t id = std::visit([](const auto& c) { return c.element; }, op);
    if (id < 0) return false;
    if (is_level(model, id) && !std::holds_alternative<quelmar::edit_op::Rename>(op)) return false;
  }
  return true;
}

// The read-back of the rewritten partitions alone: they are read from the
// written bytes and from the baseline, the elements they held before are
// compared with the session as the whole read-back compares them, and
// every element outside them must be as the baseline gave it (the commit
// engine has checked that the streams it did not rewrite kept their
// bytes). True when all of that holds; false hands the decision to the
// whole read-back, which also gives the message.
bool rewritten_partitions_read_back(const Model& model, const quelmar::EditJournal& written,
                                    const quelmar::SharedBytes& out,
                                    const quelmar::SharedBytes& baseline) {
  auto after_file = quelmar::RvtFile::open(out);
  auto before_file = quelmar::RvtFile::open(baseline);
  if (!after_file || !before_file) return false;
  const auto rewritten = rewritten_partition_streams(*after_file, *before_file);
  // Every partition rewritten: the whole read-back reads no more.
  if (!rewritten || rewritten->empty() ||
      rewritten->size() == quelmar::partition_stream_names(*after_file).size())
    return false;
  const BuildControl only_rewritten{{}, nullptr, &*rewritten};
  // The baseline's read only says which elements and levels the partitions
  // held; reading every stored copy can only name more of them (each then
  // looked for in the written file), never fewer.
  const BuildControl held_before{{}, nullptr, &*rewritten, true};
  const std::string name = reread_name(model);
  // The two reads share nothing and each keeps few threads busy.
  std::optional<BuiltModel> after, before;
  tbb::parallel_invoke(
      [&] { after.emplace(build_model_from_rvt(out, name, false, only_rewritten)); },
      [&] { before.emplace(build_model_from_rvt(baseline, name, false, held_before)); });
  if (!*after || !same_release(model, (*after)->first) || !*before) return false;
  std::set<ElementId> scope;
  for (const auto& [id, e] : (*before)->first.elements) scope.insert(id);
  std::set<ElementId> levels_before;
  for (const Level& level : (*before)->first.levels) levels_before.insert(level.id);
  // Every record the journal names lay in those partitions.
  std::set<ElementId> named;
  for (const quelmar::EditCommand& command : written.commands) {
    const std::int64_t id = std::visit([](const auto& c) { return c.element; }, command.op);
    if (!scope.contains(id) && !levels_before.contains(id)) return false;
    named.insert(id);
  }
  // Everything else is as the file was opened.
  const auto& base = *model.base;
  for (const auto& [id, e] : model.elements) {
    if (scope.contains(id)) continue;
    const auto original = base.find(id);
    if (original == base.end() || !(original->second == e)) return false;
  }
  for (const auto& [id, e] : base)
    if (!scope.contains(id) && !model.elements.contains(id)) return false;
  // The levels the read of the baseline did not meet are stored outside
  // those partitions: the file holds them as the baseline did, and so does
  // the session, which has done nothing to a level but rename it. A level
  // the rewritten partitions held, or the journal names, must be read from
  // the written file, never taken from the session.
  Model& reread = (*after)->first;
  for (const Level& level : model.levels)
    if (level.id >= 0 && !levels_before.contains(level.id) && !named.contains(level.id) &&
        !is_level(reread, level.id))
      reread.levels.push_back(level);
  auto table = written_element_table(out, baseline);
  if (!table) return false;
  return check_saved_records(model, written, {}, {}, reread, table->get(), &scope).has_value();
}

}  // namespace

std::expected<void, std::string> read_back_saved_file(
    const Model& model, const quelmar::EditJournal& written,
    const std::map<ElementId, ElementId>& copy_ids, const std::vector<std::int64_t>& session_ids,
    const quelmar::SharedBytes& out, const quelmar::SharedBytes& baseline, bool whole_file) {
  if (!whole_file &&
      edits_stay_in_their_partitions(model, written, copy_ids, session_ids, baseline) &&
      rewritten_partitions_read_back(model, written, out, baseline))
    return {};
  // The re-read shares the buffer and is dropped before the caller hands
  // the buffer on.
  auto reread = Model::from_rvt_source(out, reread_name(model), false);
  if (!reread) return std::unexpected(reread.error());
  const Model& file = reread->first;
  if (auto release = same_release(model, file); !release) return release;
  auto table = written_element_table(out, baseline);
  if (!table) return std::unexpected(table.error());
  return check_saved_records(model, written, copy_ids, session_ids, file, table->get());
}

}  // namespace dorvek
