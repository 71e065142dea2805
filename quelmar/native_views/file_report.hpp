#pragma once

// What the native readers find in one file, gathered in a single pass over
// its element records: levels with their elevations, grids, views, sheets and
// walls. Used to check the readers against real files and to measure them;
// every reader runs on each batch of the one scan, so the report costs one
// inflation of the partitions, not one per reader.

#include <cstdint>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/native_records/native_levels.hpp"
#include "quelmar/native_views/sheet_census.hpp"

namespace quelmar {

class RvtFile;

struct ReportedView {
  std::int64_t id = 0;
  std::string name;
  bool plan = false;  // a record of "DBViewPlan"
};

struct FileReport {
  unsigned id_width = 0;
  std::uint64_t partition_bytes = 0;  // stored bytes of the partition streams
  // Every element is read from its current copy where the file stores it
  // more than once, as the open reads it.
  std::vector<LevelElevation> levels;
  std::vector<std::string> grid_names;  // grids whose record decoded completely
  std::uint64_t incomplete_grids = 0;
  std::vector<ReportedView> views;  // every view record with a text name, by id
  // Views read from more than one partition stream: only where the file's
  // current copies are not known, and then the last one met is reported.
  std::uint64_t views_in_several_partitions = 0;
  std::vector<ReportedSheet> sheets;
  std::vector<SheetLayout> sheet_layouts;  // what each of `sheets` carries, in the same order
  std::vector<std::int64_t> walls;  // project elements of a wall class, each once, scan order
};

// Errors of the container, the class table, the element table and the scan
// pass through; a view record met twice in one partition is the plan copy's
// refusal.
RvtResult<FileReport> read_file_report(const RvtFile& file);

}  // namespace quelmar
