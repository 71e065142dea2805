/*
 * Gathers what the collector needs, the class table, the live element ids and the two grid
 * callbacks, and lets it fill the result through the context; the first failing step ends the read
 * with its own error.
 */
#include "quelmar/native_grids/grid_records.hpp"

#include <unordered_set>

#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/native_grids/grid_planes.hpp"
#include "quelmar/native_records/grid_plane_line.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {

RvtResult<GridRecordOutputs> read_grid_records(const RvtFile& file) {
  auto classes = class_table(file);
  if (!classes) return fail(classes.error());
  auto ids = element_id_set(file);
  if (!ids) return fail(ids.error());
  std::unordered_set<std::uint64_t> live;
  // Sized once up front, with ids cast to unsigned to match the set's key type.
  live.reserve((*ids)->size());
  for (std::int64_t id : (*ids)->ordered) live.insert(static_cast<std::uint64_t>(id));
  GridRecordOutputs out;
  GridRecordContext ctx{element_id_width(**classes), **classes,     kGridClasses, live,
                        grid_line_of_plane,          is_plain_grid, out,          nullptr};
  if (auto read = collect_grid_records(file, ctx); !read) return fail(read.error());
  return out;
}

}  // namespace quelmar
