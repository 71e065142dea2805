#include "quelmar/migration/journal_migration.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_set>

#include <fmt/format.h>
#include <tbb/parallel_invoke.h>

#include "quelmar/element_index/element_table.hpp"
#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/journal/journal_replay.hpp"
#include "quelmar/migration/migration_context.hpp"
#include "quelmar/migration/project_history.hpp"
#include "quelmar/migration/sheet_composition.hpp"

namespace quelmar {
namespace {

using Refusal = std::unexpected<std::string>;

constexpr std::int64_t kClientName = -1006319;
constexpr std::int64_t kProjectName = -1006317;
constexpr std::int64_t kProjectNumber = -1006316;

struct Opened {
  RvtFile file;
  ProjectHistory history;
};

std::expected<Opened, std::string> open_with_history(std::span<const std::uint8_t> bytes) {
  auto file = RvtFile::open_shared(
      SharedBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), ReadLimits{});
  if (!file) return Refusal(file.error().display());
  auto history = read_project_history(*file);
  if (!history) return Refusal(history.error());
  return Opened{std::move(*file), *history};
}

using Elements = std::unordered_set<std::int64_t>;

// The elements the journal's checks look at: those it edits and the types
// it gives them.
Elements journal_elements(const EditJournal& journal) {
  Elements out;
  for (const EditCommand& command : journal.commands) {
    if (command.element() >= 0) out.insert(command.element());
    if (const auto* change = std::get_if<edit_op::ChangeType>(&command.op))
      out.insert(change->new_type);
  }
  return out;
}

// Only the elements the checks look at are read (with the symbols that
// place them): the rest of the model is neither compared nor changed by the
// journal, and reading it whole in each of the four files was most of a
// migration.
std::expected<MigrationContext, std::string> snapshot_of(const RvtFile& file, Elements elements) {
  auto context = read_migration_context(file, std::move(elements));
  if (!context) return Refusal(context.error().display());
  return std::move(*context);
}

using Snapshot = std::expected<MigrationContext, std::string>;

std::pair<Snapshot, Snapshot> snapshots_of(const RvtFile& source, Elements in_source,
                                           const RvtFile& target, Elements in_target) {
  Snapshot a = Refusal(std::string()), b = Refusal(std::string());
  tbb::parallel_invoke([&] { a = snapshot_of(source, std::move(in_source)); },
                       [&] { b = snapshot_of(target, std::move(in_target)); });
  return {std::move(a), std::move(b)};
}

const ParamValue* instance_param(const MigrationContext& c, std::int64_t id, std::int64_t param) {
  const ElementInfo* info = find_info(c.geometry, id);
  if (info == nullptr) return nullptr;
  for (const auto& [p, value] : info->params)
    if (p == param) return &value;
  return nullptr;
}

const TypeParamRaw* type_param(const MigrationContext& c, std::int64_t id, std::int64_t param) {
  const auto* values = find_type_params(c.geometry, id);
  if (values == nullptr) return nullptr;
  for (const auto& [p, value] : *values)
    if (p == param) return &value;
  return nullptr;
}

bool same_type_parameter(const TypeParamRaw& a, const TypeParamRaw& b) {
  return a.formula == b.formula && a.text == b.text && a.elem == b.elem &&
         a.int_value == b.int_value &&
         (std::abs(a.real - b.real) < 1e-8 ||
          std::bit_cast<std::uint64_t>(a.real) == std::bit_cast<std::uint64_t>(b.real));
}

bool project_text(std::int64_t param) {
  return param == kClientName || param == kProjectName || param == kProjectNumber;
}

// Whether the parameter the command writes reads the same in both files: the
// instance value, else the type's stored value. The project's name, number
// and client are compared as the instance value of the project information
// element, which both copies keep under one id. Before the replay a
// parameter neither copy stores at all also reads the same: Revit keeps an
// empty text (a blank Comments, say) unstored, and refusing it would leave
// the first comment on an element never carried. After the replay the value
// must be stored in both, as the edit wrote it.
bool same_parameter(const MigrationContext& s, const MigrationContext& t, std::int64_t sid,
                    std::int64_t tid, std::int64_t param, bool before_replay) {
  const ParamValue* a = instance_param(s, sid, param);
  const ParamValue* b = instance_param(t, tid, param);
  if (a && b) return a->approx_eq(*b);
  const TypeParamRaw* x = type_param(s, sid, param);
  const TypeParamRaw* y = type_param(t, tid, param);
  if (before_replay && !a && !b && !x && !y) return true;
  if (project_text(param)) return false;
  return x && y && same_type_parameter(*x, *y);
}

std::expected<void, std::string> check_edited_element_state(const MigrationContext& s,
                                                            const MigrationContext& t,
                                                            const EditCommand& command,
                                                            std::int64_t sid, std::int64_t tid,
                                                            bool before_replay) {
  if (command.is_sheet_command()) return {};
  if (!s.listed(sid) || !t.listed(tid))
    return Refusal(fmt::format("В обеих версиях требуется элемент {}.", sid));
  bool same = false;
  if (const auto* set = std::get_if<edit_op::SetParam>(&command.op)) {
    same = same_parameter(s, t, sid, tid, set->param, before_replay);
  } else if (const auto* change = std::get_if<edit_op::ChangeType>(&command.op)) {
    same = s.geometry.types.contains(change->new_type) &&
           t.geometry.types.contains(change->new_type) &&
           same_fact(find_name(s.geometry, change->new_type),
                     find_name(t.geometry, change->new_type)) &&
           same_fact(find_type_family(s.geometry, change->new_type),
                     find_type_family(t.geometry, change->new_type));
  } else if (command.kind() == EditCommand::kRename) {
    const std::string* a = find_name(s.geometry, sid);
    const std::string* b = find_name(t.geometry, tid);
    same = a != nullptr && b != nullptr && *a == *b;
  } else {
    same = s.geometry.instances.contains(sid) && t.geometry.instances.contains(tid);
  }
  if (!same)
    return Refusal(fmt::format("Исходное состояние правки элемента {} не подтверждено.", sid));
  return {};
}

// The replay; every edit the engine refuses is named, one a line.
std::expected<std::vector<std::uint8_t>, std::string> apply_journal_for_migration(
    const EditJournal& journal, const RvtFile& file) {
  auto report = apply_edit_journal(journal, file);
  if (!report) return Refusal(report.error().display());
  if (!report->rejected.empty()) return Refusal(rejection_lines(report->rejected));
  return std::move(report->bytes);
}

struct IdPair {
  std::int64_t source = 0, target = 0;
};

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> migrate_edits_to_release(
    std::span<const std::uint8_t> source, std::span<const std::uint8_t> target, std::uint32_t year,
    const EditJournal& journal) {
  auto from = open_with_history(source);
  if (!from) return Refusal(from.error());
  auto into = open_with_history(target);
  if (!into) return Refusal(into.error());
  if (into->history.revit_year != year || from->history.revit_year == into->history.revit_year)
    return Refusal(fmt::format("Требуется копия этого проекта другого выпуска Revit {}.", year));
  if (from->history.history_id != into->history.history_id)
    return Refusal(std::string("Файлы имеют разную историю проекта."));

  {
    // The two copies are read side by side: nothing is shared between them.
    const Elements elements = journal_elements(journal);
    auto [before_source, before_target] = snapshots_of(from->file, elements, into->file, elements);
    if (!before_source) return Refusal(before_source.error());
    if (!before_target) return Refusal(before_target.error());
    for (const EditCommand& command : journal.commands) {
      if (command.element() < 0) continue;
      if (auto ok = check_edited_element_state(*before_source, *before_target, command,
                                               command.element(), command.element(), true);
          !ok)
        return Refusal(ok.error());
    }
  }
  if (auto composed = check_sheet_composition(from->file, into->file, journal); !composed)
    return Refusal(composed.error());
  if (journal.commands.empty()) return std::vector<std::uint8_t>(target.begin(), target.end());

  // The k-th copy of the journal takes the file's k-th free id in each file,
  // which differ between the copies; later commands name it -(k + 1).
  std::map<std::int64_t, IdPair> temporary_copy_ids;
  std::int64_t copies = 0;
  for (const EditCommand& command : journal.commands) copies += command.creates_element() ? 1 : 0;
  if (copies > 0) {
    auto ns = next_free_element_id_for_bytes(source);
    if (!ns) return Refusal(ns.error().display());
    auto nt = next_free_element_id_for_bytes(target);
    if (!nt) return Refusal(nt.error().display());
    for (std::int64_t k = 0; k < copies; ++k) temporary_copy_ids[-(k + 1)] = {*ns + k, *nt + k};
  }

  // Each replay starts from what its open file found before (class table,
  // record places) rather than opening the bytes again.
  std::expected<std::vector<std::uint8_t>, std::string> new_source, new_target;
  tbb::parallel_invoke([&] { new_source = apply_journal_for_migration(journal, from->file); },
                       [&] { new_target = apply_journal_for_migration(journal, into->file); });
  if (!new_source) return Refusal(new_source.error());
  if (!new_target) return Refusal(new_target.error());

  auto after_from = open_with_history(*new_source);
  if (!after_from) return Refusal(after_from.error());
  auto after_into = open_with_history(*new_target);
  if (!after_into) return Refusal(after_into.error());
  if (after_into->history.revit_year != year)
    return Refusal(std::string("Версия результата не подтверждена."));
  if (auto composed = check_sheet_composition(after_from->file, after_into->file, journal);
      !composed)
    return Refusal(composed.error());
  Elements in_source = journal_elements(journal), in_target = in_source;
  for (const auto& [temporary, ids] : temporary_copy_ids) {
    in_source.insert(ids.source);
    in_target.insert(ids.target);
  }
  auto [after_source, after_target] =
      snapshots_of(after_from->file, std::move(in_source), after_into->file, std::move(in_target));
  if (!after_source) return Refusal(after_source.error());
  if (!after_target) return Refusal(after_target.error());

  std::set<std::int64_t> deleted_ids;
  for (const EditCommand& command : journal.commands)
    if (command.kind() == EditCommand::kDelete) deleted_ids.insert(command.element());
  for (const EditCommand& command : journal.commands) {
    IdPair ids{command.element(), command.element()};
    if (command.element() < 0) {
      const auto it = temporary_copy_ids.find(command.element());
      if (it == temporary_copy_ids.end())
        return Refusal(std::string("Неизвестный временный идентификатор копии."));
      ids = it->second;
    }
    if (deleted_ids.contains(command.element())) {
      if (after_source->listed(ids.source) || after_target->listed(ids.target))
        return Refusal(fmt::format("Удаление элемента {} не подтверждено.", ids.source));
      continue;
    }
    if (auto ok = check_edited_element_state(*after_source, *after_target, command, ids.source,
                                             ids.target, false);
        !ok)
      return Refusal(ok.error());
  }
  return std::move(*new_target);
}

}  // namespace quelmar
