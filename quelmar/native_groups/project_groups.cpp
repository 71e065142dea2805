#include "quelmar/native_groups/project_groups.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "quelmar/base/limits.hpp"
#include "quelmar/base/recent_by_bytes.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/project_info/model_groups.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/read_back_runs.hpp"

namespace quelmar {

RvtResult<ProjectGroups> read_project_groups(const RvtFile& file) {
  auto ids = element_id_set(file);
  if (!ids) return fail(ids.error());
  auto classes = class_table(file);
  if (!classes) return fail(classes.error());
  auto table = shared_element_table(file);
  if (!table) return fail(table.error());
  ProjectGroups out;
  out.ids = (*ids)->members;
  out.table = std::move(*table);
  std::optional<GroupScanState> kept;
  auto groups = scan_partitions_for_groups_kept(file, *classes, out.ids, kept);
  if (!groups) return fail(groups.error());
  out.groups = std::move(*groups);
  if (kept) out.scan = std::make_shared<const GroupScanState>(std::move(*kept));
  return out;
}

bool ids_with(const SortedIdSet& after, const SortedIdSet& before, std::int64_t id) {
  const std::size_t expected = before.size() + (before.contains(id) ? 0 : 1);
  return after.size() == expected && after.contains(id) &&
         std::ranges::all_of(before, [&](std::int64_t x) { return after.contains(x); });
}

bool ids_without(const SortedIdSet& after, const SortedIdSet& before, std::int64_t id) {
  const std::size_t expected = before.size() - (before.contains(id) ? 1 : 0);
  return after.size() == expected && !after.contains(id) &&
         std::ranges::all_of(after, [&](std::int64_t x) { return before.contains(x); });
}

namespace {

// The groups of the written project from the runs the commit rewrote, or
// none where they do not tell. A rewritten run begins and ends on record
// boundaries, so it is read whole, as its segments are.
std::optional<ProjectGroups> reread_rewritten(const ProjectGroups& before,
                                              const CommitReport& report) {
  if (!before.scan) return std::nullopt;
  const GroupScanState& scan = *before.scan;
  std::vector<std::vector<std::uint8_t>> joined;
  ReadBackIndexes indexes;
  for (const RewrittenRun& run : report.runs) {
    if (run.frame_kind != kElementFrameKind) continue;
    auto bytes = read_back_run_bytes(report, run, indexes, max_stream_bytes);
    if (!bytes || !*bytes) return std::nullopt;
    joined.push_back(std::move(**bytes));
  }
  ProjectGroups out;
  // Moved out of the new table's set: a conditional of it and `before.ids`
  // would copy either.
  if (report.read_back.element_table)
    out.ids = std::move(element_id_set_of(*report.read_back.element_table).members);
  else
    out.ids = before.ids;
  out.table = report.read_back.element_table ? report.read_back.element_table : before.table;
  auto state = std::make_shared<GroupScanState>(scan);
  const std::vector<std::span<const std::uint8_t>> segments(joined.begin(), joined.end());
  auto groups = rescan_groups(*state, out.ids, segments);
  if (!groups) return std::nullopt;
  out.groups = std::move(*groups);
  out.scan = std::move(state);
  return out;
}

}  // namespace

RvtResult<ProjectGroups> read_written_groups(const ProjectGroups& before,
                                             const SharedBytes& written,
                                             const CommitReport& report) {
  if (auto reread = reread_rewritten(before, report)) return std::move(*reread);
  return read_project_groups(written, ReadLimits{}, report.read_back.element_table);
}

RvtResult<RvtFile> open_grouped_project(SharedBytes bytes, const ProjectGroups& groups) {
  auto file = RvtFile::open_shared(std::move(bytes), kGroupLimits);
  if (!file) return fail(file.error());
  // Not the file's table when its stream differs: it then reads its own.
  if (groups.table) (void)share_written_element_table(*file, groups.table);
  return file;
}

RvtResult<ProjectGroups> read_project_groups(const SharedBytes& bytes, const ReadLimits& limits,
                                             std::shared_ptr<const ElementTable> written_table) {
  auto file = RvtFile::open_shared(bytes, limits);
  if (!file) return fail(file.error());
  if (written_table) (void)share_written_element_table(*file, std::move(written_table));
  return read_project_groups(*file);
}

namespace {

// The readings of the projects read or written lately, by their bytes: a
// reading inflates every partition, and the bytes are compared in a small
// part of that. Projects larger than a few megabytes are not kept, so that a
// copy of a large project's bytes is never held for the next save.
RecentByBytes<std::shared_ptr<const ProjectGroups>>& recent_readings() {
  static RecentByBytes<std::shared_ptr<const ProjectGroups>> readings(6, std::size_t{8} << 20);
  return readings;
}

}  // namespace

RvtResult<GroupedProject> GroupedProject::read(std::vector<std::uint8_t> bytes) {
  if (auto known = recent_readings().find(bytes))
    return GroupedProject(std::move(bytes), std::move(*known));
  SharedBytes shared(std::move(bytes));
  auto groups = read_project_groups(shared, kGroupLimits);
  if (!groups) return fail(groups.error());
  auto owned = shared.take_or_copy();
  if (!owned) return fail(owned.error());
  auto reading = std::make_shared<const ProjectGroups>(std::move(*groups));
  recent_readings().remember(*owned, reading);
  return GroupedProject(std::move(*owned), std::move(reading));
}

GroupedProject GroupedProject::verified(std::vector<std::uint8_t> bytes, ProjectGroups groups) {
  auto reading = std::make_shared<const ProjectGroups>(std::move(groups));
  // Bytes written again as they were written before (a save tried again)
  // are kept already: their key is copied only for new bytes.
  if (!recent_readings().find(bytes)) recent_readings().remember(bytes, reading);
  return GroupedProject(std::move(bytes), std::move(reading));
}

}  // namespace quelmar
