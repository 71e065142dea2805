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

namespace quelmar {

// The read limits of a project the group writers open: a project may be
// large, its other streams need not.
inline constexpr ReadLimits kGroupLimits{2ULL << 30, 256ULL << 20, 256ULL << 20};

struct ProjectGroups {
  std::vector<ModelGroup> groups;  // ascending id
  GroupIdSet ids;                  // the element table's
};

RvtResult<ProjectGroups> read_project_groups(const RvtFile& file);
// `written_table`: the element table a commit wrote into `bytes` and read
// back, which then is not read again.
RvtResult<ProjectGroups> read_project_groups(
    const SharedBytes& bytes, const ReadLimits& limits,
    std::shared_ptr<const ElementTable> written_table = nullptr);

}  // namespace quelmar
