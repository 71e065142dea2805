/*
 * Collects a document's grid records and reshapes them into one entry per grid id plus the plan
 * bubble settings. The collector writes into two local holders through its context, and their
 * contents are then copied or moved into the result. A document without the needed tables or the
 * grid class gives an empty result with no problem set, while a failed read also gives no grids
 * but says why.
 */
#include "src/model/document_grids.hpp"

#include <map>

#include "quelmar/base/id_membership.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/native_records/grid_plane_line.hpp"
#include "quelmar/native_records/native_grids.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/file_records.hpp"

namespace dorvek {

DocumentGrids read_document_grids(const quelmar::RvtFile& file,
                                  const quelmar::RecordCapture* capture) {
  DocumentGrids out;
  const auto classes = quelmar::class_table(file);
  const auto ids = quelmar::element_id_set(file);
  if (!classes || !ids) return out;  // no records to read grids from
  const quelmar::ClassTable& table = **classes;
  if (!table.tag_of("Grid")) return out;
  const quelmar::IdMembership live = (*ids)->members;

  quelmar::GridRecordOutputs found;
  quelmar::GridTypeInfo types;
  // Refers to found and types, so both must be declared before it and outlive the collecting call.
  quelmar::GridRecordContext context{quelmar::element_id_width(table),
                                     table,
                                     quelmar::kGridClassesWithExtents,
                                     live,
                                     quelmar::grid_line_of_plane,
                                     {},
                                     found,
                                     &types};
  if (auto read = quelmar::collect_grid_records(file, context, capture); !read) {
    out.problem = read.error().display();
    return out;
  }
  // Maps a grid id to its index in out.grids; an index stays valid when the vector grows. Ids 7,
  // 9, 7 give the order 7, 9, with 7 holding the third record's data.
  std::map<std::int64_t, std::size_t> slot;
  for (const quelmar::GridEntry& entry : found.grids) {
    GridRecord grid{entry.line.name, entry.line.start, entry.line.end, entry.line.bottom,
                    entry.line.top};
    const auto [at, fresh] = slot.try_emplace(entry.id, out.grids.size());
    if (fresh)
      out.grids.emplace_back(entry.id, std::move(grid));
    else
      out.grids[at->second].second = std::move(grid);
  }
  out.plan_bubbles.grids = std::move(types.type_of_grid_name);
  // Bits 1 and 256 are tested separately: 1 gives true and false, 256 false and true, 257 both
  // true. Other bits are ignored.
  for (const auto& [type, ends] : types.bubble_ends)
    out.plan_bubbles.styles.emplace(type, std::pair{(ends & 1) != 0, (ends & 256) != 0});
  out.plan_bubbles.views = std::move(types.bubble_overrides);
  out.plan_bubbles.symbols = std::move(types.family_tag_ids);
  return out;
}

}  // namespace dorvek
