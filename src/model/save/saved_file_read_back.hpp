#pragma once

// The last stage of a native save before its bytes may be written: every
// record of every partition the save rewrote is accounted for against the
// baseline's (rewritten_records_check.hpp), then the new file is opened
// again by the reader, must be of the model's Revit release, and every
// record the save changed must read back as the open model shows it
// (saved_records_check.hpp). Kept apart from the save so
// that tests can hand it bytes the save did not write (another session's,
// damaged ones) and see them refused.

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/journal/edit_command.hpp"
#include "src/model/model.hpp"

namespace quelmar {
class RvtFile;
struct ElementTable;
}  // namespace quelmar

namespace dorvek {

// `written`: every command the save wrote (the journal, then a delete for
// each removed document element); `copy_ids` and `session_ids` as
// check_saved_records takes them; `baseline`: the bytes the save started
// from, which decide whether the written file must have an element table.
// The first disagreement, as one user message.
//
// Where the edits only change records the file already had, the partitions
// whose bytes differ from the baseline's (and those holding other copies of
// an edited element, so that the reader picks its copy as on opening) are
// read again alone (from both files) and everything else is compared with
// the open model; whatever that does not confirm, or `whole_file` (tests
// compare the two), the whole written file is read again and decides.
// `baseline_file`, when given, is open over `baseline`: what it found
// before is used, not found again. Where every record of the rewritten
// partitions is as it was or exactly what the edits give, only the elements
// with a changed record are read from them (changed_records_read), unless
// `changed_alone` is false (a benchmark measures what that saves).
// `written_table`, the element table a commit wrote as it parsed it back,
// is taken for the written file's where that file stores its stream byte
// for byte. `floor_offsets`, when given, stands for the model's: the floors
// the save moved (the trial save asks with offsets the model does not hold
// yet).
std::expected<void, std::string> read_back_saved_file(
    const Model& model, const quelmar::EditJournal& written,
    const std::map<ElementId, ElementId>& copy_ids, const std::vector<std::int64_t>& session_ids,
    const quelmar::SharedBytes& out, const quelmar::SharedBytes& baseline, bool whole_file = false,
    const quelmar::RvtFile* baseline_file = nullptr, bool changed_alone = true,
    std::shared_ptr<const quelmar::ElementTable> written_table = nullptr,
    const std::map<ElementId, double>* floor_offsets = nullptr);

// The written file as the read-back sees it where it reads the records the
// save changed alone: the open model's baseline elements are kept, but for
// `changed` (every element whose records the save changed or the journal
// names), which are as `read` holds them (read again from the written
// partitions; absent where the file no longer has them). None where the
// read-back does not take that read (it then reads whole partitions).
// Tests compare the two with a read of the whole written file.
struct ChangedRecordsRead {
  Model read;
  std::set<ElementId> changed;
};
std::optional<ChangedRecordsRead> changed_records_read(const Model& model,
                                                       const quelmar::EditJournal& written,
                                                       const quelmar::SharedBytes& out);

}  // namespace dorvek
