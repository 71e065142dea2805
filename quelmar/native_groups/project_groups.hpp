#pragma once

// The model groups and element ids of project bytes, as the group writers
// read them before and after their commits: the file is opened over the
// shared bytes and closed again, so that the writer can take the bytes back.

#include <memory>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/project_info/group_records.hpp"
#include "quelmar/project_info/model_group.hpp"
#include "quelmar/project_info/model_groups.hpp"
#include "quelmar/writeback/commit_request.hpp"

namespace quelmar {

// The read limits of a project the group writers open: a project may be
// large, its other streams need not.
inline constexpr ReadLimits kGroupLimits{2ULL << 30, 256ULL << 20, 256ULL << 20};

struct ProjectGroups {
  std::vector<ModelGroup> groups;  // ascending id
  SortedIdSet ids;                 // the element table's
  // The element table the ids were read from: a writer that opens the same
  // bytes again hands it to the file instead of inflating and parsing it again.
  std::shared_ptr<const ElementTable> table;
  // What the reading collected, where it could be kept: the reading of what
  // a commit writes next then reads only the segments the commit rewrote.
  std::shared_ptr<const GroupScanState> scan;
};

// Project bytes with the reading of their groups. Reading a project's
// groups inflates every partition, and each group writer checks its result
// by reading the groups it wrote: a writer that is handed this reading
// skips its own reading before, and hands on the one it made after, so a
// run of group edits on the same bytes reads them once plus once per edit.
class GroupedProject {
 public:
  // The bytes with their groups read from them, where the process read or
  // wrote the very same bytes lately: a save's reading of the project its
  // last save wrote, or of the project another round of edits started from,
  // is then not made again.
  static RvtResult<GroupedProject> read(std::vector<std::uint8_t> bytes);
  // Bytes a writer wrote with the reading it verified them by: `groups`
  // must be read from exactly these bytes. The reading is kept for the next
  // `read` of them.
  static GroupedProject verified(std::vector<std::uint8_t> bytes, ProjectGroups groups);

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  const ProjectGroups& groups() const { return *groups_; }
  std::vector<std::uint8_t> take_bytes() && { return std::move(bytes_); }

 private:
  GroupedProject(std::vector<std::uint8_t> bytes, std::shared_ptr<const ProjectGroups> groups)
      : bytes_(std::move(bytes)), groups_(std::move(groups)) {}

  std::vector<std::uint8_t> bytes_;
  // Shared with the readings kept for `read`, never changed: a reading holds
  // the element table's ids, and a copy of them for each project handed on
  // cost as much as a writer's own checks of them.
  std::shared_ptr<const ProjectGroups> groups_;
};

RvtResult<ProjectGroups> read_project_groups(const RvtFile& file);
// Whether `after` holds exactly the ids of `before` and `id`, or exactly
// those of `before` other than `id`: how a writer that adds or removes one
// element checks the table it wrote, without a copy of the ids before.
bool ids_with(const SortedIdSet& after, const SortedIdSet& before, std::int64_t id);
bool ids_without(const SortedIdSet& after, const SortedIdSet& before, std::int64_t id);
// Opens `bytes` as the group writers do, with the element table `groups`
// read from them handed to the file.
RvtResult<RvtFile> open_grouped_project(SharedBytes bytes, const ProjectGroups& groups);
// The groups of `written`, the bytes of a commit (asked to keep its
// read-back) on the project `before` was read from. The records outside
// the segments the commit rewrote are byte for byte the ones `before` read,
// and the rewritten ones are read from the payloads the commit read back
// from the written document: so only those are read again, where `before`
// kept what it collected and the report holds those payloads. Otherwise
// `written` is read whole.
RvtResult<ProjectGroups> read_written_groups(const ProjectGroups& before,
                                             const SharedBytes& written,
                                             const CommitReport& report);
// `written_table`: the element table a commit wrote into `bytes` and read
// back, which then is not read again.
RvtResult<ProjectGroups> read_project_groups(
    const SharedBytes& bytes, const ReadLimits& limits,
    std::shared_ptr<const ElementTable> written_table = nullptr);

}  // namespace quelmar
