#include "quelmar/native_groups/project_groups.hpp"

#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/project_info/model_groups.hpp"

namespace quelmar {

RvtResult<ProjectGroups> read_project_groups(const RvtFile& file) {
  auto ids = element_id_set(file);
  if (!ids) return fail(ids.error());
  ProjectGroups out;
  out.ids = (*ids)->members;
  auto groups = scan_partitions_for_groups(file, out.ids);
  if (!groups) return fail(groups.error());
  out.groups = std::move(*groups);
  return out;
}

RvtResult<ProjectGroups> read_project_groups(const SharedBytes& bytes, const ReadLimits& limits,
                                             std::shared_ptr<const ElementTable> written_table) {
  auto file = RvtFile::open_shared(bytes, limits);
  if (!file) return fail(file.error());
  if (written_table) (void)share_written_element_table(*file, std::move(written_table));
  return read_project_groups(*file);
}

RvtResult<GroupedProject> GroupedProject::read(std::vector<std::uint8_t> bytes) {
  SharedBytes shared(std::move(bytes));
  auto groups = read_project_groups(shared, kGroupLimits);
  if (!groups) return fail(groups.error());
  auto owned = shared.take_or_copy();
  if (!owned) return fail(owned.error());
  return GroupedProject(std::move(*owned), std::move(*groups));
}

}  // namespace quelmar
