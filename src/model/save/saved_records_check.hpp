#pragma once

// The read-back of a native save before its bytes may be written: the new
// bytes are opened again by the full reader, and every record the session
// changed must read back as the open model shows it.
//
// What is compared, per element the journal names (copies under the ids the
// file gave them):
//   - present when the open model has it; absent when the session deleted
//     it, both from the elements the file places and from its element
//     table (a record left behind without its graphics is not deleted);
//     every other document element of the open model is still there;
//   - its type, insertion point, wall line (1e-4 ft), the name of a
//     renamed level or other record, pin, and each parameter the session
//     set on it;
//   - for the project information, each parameter the session set on it,
//     from the file's project information record (the same element);
//   - for a record without an element (a type), each parameter the session
//     set on it, as the type's parameter in the file;
//   - for the walls of level and offset edits, the base level, top level,
//     top offset and WALL_BASE_OFFSET (absent in both passes; present in
//     only one is a disagreement), and for any wall edit the whole list of
//     wall signatures.
// Records the journal did not name are compared record by record in the
// partitions the save rewrote (rewritten_records_check.hpp); the commit
// engine checks every stream it did not rewrite byte for byte.

#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quelmar/journal/edit_command.hpp"
#include "src/model/model.hpp"

namespace quelmar {
struct ElementIdSet;
}  // namespace quelmar

namespace dorvek {

// `copy_ids`: the library's session id of each editor copy the journal
// makes (snapshot_pending_edits); `session_ids`: the file id of session
// element k (-k - 1) at position k, as the batch replay reports them (empty
// for a one-pass commit, which makes no copies); `file_table`: the ids the
// written file's element table lists, none when the file has no table. The
// release year of the file is the model's. `scope`, when given: `reread`
// holds only the partitions the save rewrote, and these are the elements
// those partitions held before it; only they are looked for in `reread`,
// and only their walls are compared with its walls. The first
// disagreement, as one user message.
std::expected<void, std::string> check_saved_records(const Model& edited,
                                                     const quelmar::EditJournal& pending,
                                                     const std::map<ElementId, ElementId>& copy_ids,
                                                     const std::vector<std::int64_t>& session_ids,
                                                     const Model& reread,
                                                     const quelmar::ElementIdSet* file_table,
                                                     const std::set<ElementId>* scope = nullptr);

// The wall part alone (Part of the check above, kept apart for tests):
// whether the two walls agree on levels and offsets.
bool wall_constraints_agree(const Element& before, const Element& after);

}  // namespace dorvek
