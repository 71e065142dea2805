#pragma once

// The record-level read-back of a save: every partition stream the save
// rewrote is walked record by record, in the file as it was opened and in
// the file as written, and each element record (found by its id and kind,
// wherever its frame now lies) must be accounted for:
//   - a record the save had no reason to touch has the same body;
//   - a record of an edited element has exactly the body its edits give
//     when they are run again on the record as it was opened (where the
//     save's edits are known, else it must still decode to its end), and
//     it is the copy the reader takes of an element stored more than once;
//   - a deleted element has no record left, and a record that referred to
//     one differs only in those references;
//   - nothing appears that the save did not add.
// Every frame is inflated strictly (CRC-32 and length of its gzip member),
// the words and headers that frame the records must be the opened file's
// or what the records now define, and the stream's checksum blocks must
// verify. A byte changed by mistake anywhere in a rewritten stream changes
// some record's body, loses the record or changes its framing, and is
// refused here even where the model the reader builds would look the same.

#include <cstdint>
#include <expected>
#include <set>
#include <string>
#include <vector>

#include "quelmar/writeback/record_edit.hpp"
#include "src/model/save/frames_to_read.hpp"

namespace quelmar {
class RvtFile;
}

namespace dorvek {

// What the save meant to do to the records.
struct SavedRecordIntent {
  // Elements whose records the save edited in place.
  std::set<std::uint64_t> edited;
  // Elements the save deleted.
  std::set<std::uint64_t> deleted;
  // The edits of `edited`, as the commit ran them on the opened file; none
  // known (copies, additions) leaves each edited record to decode whole.
  std::optional<std::vector<quelmar::RecordEdit>> edits;
  // The save may add records (copies, native additions) and change records
  // of elements it does not name (native additions rewrite the shapes of
  // walls they cut): such records need only decode whole.
  bool adds_records = false;
  bool changes_unnamed = false;
  // The frames around the records and the checksum blocks are checked too
  // (rewritten_framing_check.hpp); off only where a benchmark measures what
  // that adds.
  bool check_framing = true;
  // Every frame of each rewritten stream is walked, not only those the save
  // may have changed; on only where a benchmark measures what the narrower
  // walk saves.
  bool walk_every_frame = false;
};

// `streams`: the partition streams whose bytes differ between the two files
// (rewritten_partition_streams). The first fault, as one user message.
// `replayed`, when given, is set once the check holds: whether every record
// of those streams is either as it was opened or exactly what the edits give
// run again (no record that need only decode whole, none added), so that
// nothing but the edited elements can read differently. `changed`, when
// given, is set once the check holds: every element with a record in those
// streams that is not as it was opened (edited, added, gone with a delete,
// or references detached), so that a reader may read them alone.
// `frames`, when given, is set once the check holds: for each of those
// streams, where its frames lie in the written file and which the save kept
// in place, so that a later read of a few elements walks only what it needs
// (frames_to_read.hpp).
std::expected<void, std::string> check_rewritten_records(
    const quelmar::RvtFile& written, const quelmar::RvtFile& before,
    const std::vector<std::string>& streams, const SavedRecordIntent& intent,
    bool* replayed = nullptr, std::set<std::uint64_t>* changed = nullptr,
    std::vector<RewrittenFrames>* frames = nullptr);

}  // namespace dorvek
