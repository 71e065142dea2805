#include "quelmar/journal/journal_replay.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/journal/sheet_checked_replay.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"

namespace quelmar {
namespace {

// Session ids, wall constraints (their copies must see the committed
// constraint) and copies of an element the journal changed before them
// (the copy must carry the change) all need the batch replay.
bool needs_batches(const EditJournal& journal) {
  std::set<std::int64_t> changed;
  for (const EditCommand& c : journal.commands) {
    if (c.element() < 0 || c.is_wall_constraint()) return true;
    if (!c.creates_element())
      changed.insert(c.element());
    else if (changed.contains(c.element()))
      return true;
  }
  return false;
}

void accumulate(CommitReport& into, CommitReport& batch) {
  for (std::string& a : batch.applied) into.applied.push_back(std::move(a));
  for (auto& r : batch.rejected) into.rejected.push_back(std::move(r));
  for (std::string& s : batch.streams) into.streams.push_back(std::move(s));
  into.frames_rewritten += batch.frames_rewritten;
  into.payload_growth += batch.payload_growth;
}

// The commands from `from` on were never committed: each is listed as
// rejected under its label, with its session ids resolved where they can be.
void list_not_applied(const EditJournal& journal, std::size_t from,
                      const std::vector<std::int64_t>& resolved, std::int64_t created_before,
                      CommitReport& report) {
  std::int64_t session = created_before;
  for (std::size_t i = from; i < journal.commands.size(); ++i) {
    EditCommand command = journal.commands[i];
    if (const std::int64_t e = command.element(); e < 0) {
      const auto k = static_cast<std::uint64_t>(-(e + 1));
      if (k < resolved.size()) command.set_element(resolved[k]);
    }
    std::int64_t new_id = 0;
    if (command.creates_element()) new_id = -(++session);
    report.rejected.emplace_back(command.label(new_id), kNotAppliedReason);
  }
}

}  // namespace

std::string rejection_lines(std::span<const std::pair<std::string, std::string>> rejected) {
  std::string lines;
  for (const auto& [label, reason] : rejected) {
    if (!lines.empty()) lines += '\n';
    lines += label + ": " + reason;
  }
  return lines;
}

RvtResult<CommitReport> apply_edit_commands(const EditJournal& journal,
                                            std::vector<std::uint8_t> bytes) {
  if (has_sheet_command(journal))
    return apply_edit_commands_with_sheet_checks(journal, std::move(bytes));
  auto edits = EditCommand::record_edits(journal, bytes);
  if (!edits) return fail(edits.error());
  return apply_record_edits(std::move(bytes), std::move(*edits));
}

RvtResult<CommitPlan> plan_edit_commands(const EditJournal& journal, const RvtFile& file) {
  auto edits = EditCommand::record_edits(journal, file);
  if (!edits) return fail(edits.error());
  return plan_record_edits(file, CommitRequest{std::move(*edits)});
}

RvtResult<CommitReport> apply_edit_journal(const EditJournal& journal,
                                           std::vector<std::uint8_t> bytes) {
  if (!needs_batches(journal)) return apply_edit_commands(journal, std::move(bytes));
  auto resolved = resolve_session_elements(journal, std::move(bytes));
  if (!resolved) return fail(resolved.error());
  return std::move(resolved->report);
}

RvtResult<CommitReport> apply_edit_journal(const EditJournal& journal, const RvtFile& file) {
  // Sheet journals are checked on bytes of their own, read before and after.
  if (needs_batches(journal) || has_sheet_command(journal)) {
    auto bytes = file.bytes().copy();
    if (!bytes) return fail(bytes.error());
    return apply_edit_journal(journal, std::move(*bytes));
  }
  auto edits = EditCommand::record_edits(journal, file);
  if (!edits) return fail(edits.error());
  return commit_record_edits(file, CommitRequest{.edits = std::move(*edits)});
}

RvtResult<JournalBatch> next_journal_batch(const EditJournal& journal, std::size_t start,
                                           std::span<const std::int64_t> resolved) {
  JournalBatch out;
  out.journal.name = journal.name;
  // Elements a command of this batch changes: a copy of one of them must
  // see the change, which only a committed batch shows it.
  std::set<std::int64_t> changed;
  for (std::size_t i = start; i < journal.commands.size(); ++i) {
    EditCommand command = journal.commands[i];
    if (const std::int64_t e = command.element(); e < 0) {
      // -e - 1 without overflow for the most negative id.
      const std::uint64_t k = static_cast<std::uint64_t>(-(e + 1));
      if (k < resolved.size()) {
        command.set_element(resolved[k]);
      } else if (k < resolved.size() + static_cast<std::uint64_t>(out.created)) {
        break;
      } else {
        return fail(RvtError::refused(fmt::format("unknown session element {}", e)));
      }
    }
    if (command.creates_element()) {
      if (changed.contains(command.element())) break;
      ++out.created;
    } else {
      changed.insert(command.element());
    }
    out.journal.commands.push_back(std::move(command));
  }
  return out;
}

RvtResult<ResolvedJournal> resolve_session_elements(const EditJournal& journal,
                                                    std::vector<std::uint8_t> bytes) {
  ResolvedJournal out;
  std::vector<std::uint8_t> current = std::move(bytes);
  std::vector<std::int64_t>& resolved = out.session_ids;
  // Copies the journal made before the current batch, resolved or not.
  std::int64_t created_before = 0;
  std::size_t s = 0;
  while (s < journal.commands.size()) {
    auto batch = next_journal_batch(journal, s, resolved);
    if (!batch) return fail(batch.error());
    const std::int64_t created = batch->created;
    std::int64_t first = 0;
    if (created > 0) {
      auto next = next_free_element_id_for_bytes(current);
      if (!next) return fail(next.error());
      first = *next;
    }
    s += batch->journal.commands.size();
    auto report = apply_edit_commands(batch->journal, std::move(current));
    if (!report) return fail(report.error());
    current = std::move(report->bytes);
    accumulate(out.report, *report);
    created_before += created;
    if (!out.report.rejected.empty()) {
      list_not_applied(journal, s, resolved, created_before, out.report);
      break;
    }
    for (std::int64_t k = 0; k < created; ++k) resolved.push_back(first + k);
  }
  out.report.bytes = std::move(current);
  return out;
}

RvtResult<CommitReport> write_edit_commands(const EditJournal& journal,
                                            std::vector<std::uint8_t> bytes) {
  // Session ids go through the batch replay too: one commit would look for
  // elements with negative ids and silently miss them.
  return apply_edit_journal(journal, std::move(bytes));
}

}  // namespace quelmar
