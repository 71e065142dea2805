#pragma once

// Finding the records a commit changes: the partition streams are read one
// by one, their runs of frames joined and scanned, and every run that holds
// a target record is kept. While a delete is pending the runs of element
// records are searched for references to the deleted elements (every run,
// or only the segments the file's record locations list as mentioning a
// deleted id); a candidate found by its id bytes is decoded and counts only
// when an element-id object in it names the element (see
// element_references.hpp).

#include <optional>
#include <string>

#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/writeback/commit_state.hpp"

namespace quelmar::commit_detail {

// A record that refers to an element being deleted.
struct Dependant {
  Key key;
  std::string class_name;
  std::uint64_t deleted_id = 0;
  bool deleted_with_it = false;  // its class goes with the element it refers to
  bool decoded = true;           // false: candidate by bytes whose record does not decode fully
  bool divided_part = false;     // a part divided from the deleted element (`divided_from`)
};

// Reads the candidate streams and fills `c.streams` and `c.located`; the
// records that refer to `c.deleting` are returned (none without deletes).
RvtResult<std::vector<Dependant>> locate_records(Commit& c, const RvtFile& file,
                                                 const std::optional<std::string>& partition_name,
                                                 CommitReport& report, StageClock& clock);

}  // namespace quelmar::commit_detail
