#pragma once

// Committing an edit journal onto a project's bytes. A journal without
// session ids, wall-constraint commands or copies of elements it changed
// earlier is committed in one pass; otherwise it is committed in batches,
// each ending before the first command that names a copy made in the same
// batch, or copies an element an earlier command of the batch changed. So
// every session id is replaced by the id the file gave the copy in an
// earlier batch, and a copy is made of its source as the session left it
// (a commit copies the record as its input holds it).
//
// An edit the commit cannot carry out rejects its label and the others go
// on. The batch replay stops after the first batch with a rejection; every
// command it did not apply is listed as rejected too ("not applied: an
// earlier edit of this journal was rejected"), so that a save can name all
// of them as unwritten.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/journal/edit_command.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/commit_request.hpp"

namespace quelmar {

class RvtFile;

inline constexpr const char* kNotAppliedReason =
    "not applied: an earlier edit of this journal was rejected";

// The edits a commit rejected, one "label: reason" a line: how they are
// named to the user when a whole journal must go in or nothing.
std::string rejection_lines(std::span<const std::pair<std::string, std::string>> rejected);

struct ResolvedJournal {
  CommitReport report;
  // The file id of session element k (-k - 1) at position k.
  std::vector<std::int64_t> session_ids;
};

// The commands of the batch that starts at command `start`, session ids
// replaced by `resolved` (file id of session element k at position k), and
// how many elements it creates. "unknown session element {id}" for a
// session id that no earlier Copy or CopyWall makes. A batch holds at least
// one command when `start` is inside the journal.
struct JournalBatch {
  EditJournal journal;
  std::int64_t created = 0;
};
RvtResult<JournalBatch> next_journal_batch(const EditJournal& journal, std::size_t start,
                                           std::span<const std::int64_t> resolved);

// One commit of the whole journal; one holding sheet commands is committed
// with the sheet checks (sheet_checked_replay.hpp).
RvtResult<CommitReport> apply_edit_commands(const EditJournal& journal,
                                            std::vector<std::uint8_t> bytes);
// What one commit of the whole journal on the open file would apply and
// refuse, decided by the commit itself without writing (commit.hpp's
// `plan_record_edits`). A journal that needs the batch replay is planned as
// one commit too: its later batches are judged on the file as it was.
RvtResult<CommitPlan> plan_edit_commands(const EditJournal& journal, const RvtFile& file);
// Batches when the journal needs them, else one commit.
RvtResult<CommitReport> apply_edit_journal(const EditJournal& journal,
                                           std::vector<std::uint8_t> bytes);
// The same on a file open over the bytes, which stay the caller's: a journal
// committed in one pass uses what the file found before (its class table,
// where its records lie) instead of opening the bytes again and scanning
// every partition; one that needs batches replays on a copy of the bytes.
RvtResult<CommitReport> apply_edit_journal(const EditJournal& journal, const RvtFile& file);
// The batch replay. "unknown session element {id}" for a session id that no
// earlier Copy or CopyWall makes.
RvtResult<ResolvedJournal> resolve_session_elements(const EditJournal& journal,
                                                    std::vector<std::uint8_t> bytes);
// The editor's save: the batch replay for journals holding session ids or
// wall-constraint commands, else one commit.
RvtResult<CommitReport> write_edit_commands(const EditJournal& journal,
                                            std::vector<std::uint8_t> bytes);

}  // namespace quelmar
