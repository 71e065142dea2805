#pragma once

// The commit: record edits applied to a copy of a project's bytes, giving
// new bytes and a report of what happened to every label.
//
// Records are found in joined runs of consecutive frames of one kind, so a
// record that crosses frame boundaries is edited too: every frame its bytes
// touch is rebuilt, every other frame keeps its stored bytes. Edits change
// records in place (kinds 0 to 2), probe them (3, 4), write new records
// after them (`new_record_id`, in all three kinds, ids above the table's
// greatest) or delete an element's records. A delete is checked against
// every record of every partition: a record refers to the element only
// through an element-id object in its decoded form (never through a byte
// match alone); such records are detached under the delete's label, or
// deleted with the element when they only exist for it (with all their
// records and their table entries, and their own dependants in turn), or,
// with `strict_deletes`, the delete is refused with "remaining
// dependencies: ..." while such a record still refers to it as the commit
// writes it (an edit of the same commit may take the reference out). Deleted and new elements leave
// or enter the element table; frames keep their length words, record counts and end records, and
// the partition its element count. Every rewritten stream is read back through the reading side
// before the bytes are returned; a commit that changes nothing returns its input bytes unchanged.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/writeback/commit_request.hpp"

namespace quelmar {

RvtResult<CommitReport> commit_record_edits(std::vector<std::uint8_t> bytes, CommitRequest request);

// The same commit on a file already open over the input bytes, which stay
// the caller's: its cached class table and record locations are used, the
// new streams are written into a copy of the bytes (in place where the
// document allows it), and a commit that changes nothing returns a copy of
// its bytes.
RvtResult<CommitReport> commit_record_edits(const RvtFile& file, CommitRequest request);

// The same commit on a file handed over to it: its record locations are
// used, and once it is closed its bytes are written in place when nothing
// else holds them (the report's bytes are then the same buffer, changed
// only where the commit wrote); otherwise as above. A file opened from its
// path (`RvtFile::open_path`) is read whole once it is closed, into a buffer
// the commit then owns and patches: the file on disk is never written and a
// change to it since opening fails the commit with an I/O error. Either
// commit on such a file reads what it copies through the same checks.
RvtResult<CommitReport> commit_record_edits(RvtFile&& file, CommitRequest request);

// What a commit of `request` on the open file would apply and refuse (each
// refusal with its reason, by label), decided by the commit's own stages
// without writing anything: an editor asks this before it takes an edit, so
// that the save does not refuse later what the editor accepted.
struct CommitPlan {
  std::vector<std::string> applied;                           // input order, each once
  std::vector<std::pair<std::string, std::string>> rejected;  // (label, reason), by label
};
[[nodiscard]] RvtResult<CommitPlan> plan_record_edits(const RvtFile& file, CommitRequest request);

RvtResult<CommitReport> apply_record_edits_with_ids(std::vector<std::uint8_t> bytes,
                                                    std::vector<RecordEdit> edits,
                                                    const AuthoredBodies& authored_bodies);
RvtResult<CommitReport> apply_partition_record_edits(std::vector<std::uint8_t> bytes,
                                                     std::vector<RecordEdit> edits,
                                                     const std::string& partition_name);
RvtResult<CommitReport> apply_record_edits_flagged(std::vector<std::uint8_t> bytes,
                                                   std::vector<RecordEdit> edits);

}  // namespace quelmar
