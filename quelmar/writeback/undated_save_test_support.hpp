#pragma once

// A real project as if one of its saves had changed nothing later than the
// save before, for the tests of elements whose copies the file must not
// settle: the element table dates each element stored in one partition
// alone to the earlier save instead. Nothing then shows that partition
// written after the others, so the partitions' order settles none of the
// copies it holds.

#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "quelmar/base/endian.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/writeback/container_write.hpp"
#include "quelmar/writeback/element_table_rewrite.hpp"

namespace quelmar::writeback_testing {

// `bytes` with every element whose records lie in `stream` alone and that
// the table dates to save `save` dated to `before` (a 32-bit table); empty
// when the file or its table does not read or the table is 64-bit.
inline std::vector<std::uint8_t> without_a_later_save(const std::vector<std::uint8_t>& bytes,
                                                      std::string_view stream, std::uint32_t save,
                                                      std::uint32_t before) {
  auto file = RvtFile::open_bytes(std::vector<std::uint8_t>(bytes));
  if (!file) return {};
  auto table = read_element_table(*file);
  auto locations = record_locations(*file);
  if (!table || !table->ids_32bit || !locations) return {};
  std::set<std::uint32_t> there, elsewhere;
  for (const RecordLocation& r : (*locations)->records)
    ((*locations)->streams[r.stream].name == stream ? there : elsewhere)
        .insert(static_cast<std::uint32_t>(r.id));
  std::vector<std::uint8_t> data = table->data;
  // An entry: [slot][id][id][created][last modified]...
  for (std::size_t e = kTable32FirstEntry; e + kTable32EntryBytes <= data.size();
       e += kTable32EntryBytes) {
    const std::uint32_t id = load_u32le(data.data() + e + 4);
    if (id == 0 || id != load_u32le(data.data() + e + 8) || !there.contains(id) ||
        elsewhere.contains(id))
      continue;
    if (load_u32le(data.data() + e + 16) == save) store_u32le(data.data() + e + 16, before);
  }
  auto encoded = encode_element_table_stream(*table, data);
  if (!encoded) return {};
  auto out = write_compound_file(
      file->compound(), {ContainerEntry{"Global/ElemTable", std::move(*encoded), {}, false, {}}});
  return out ? std::move(*out) : std::vector<std::uint8_t>{};
}

// 2020_revit-curtainwalls_v20 stores curtain panels (6320 among them) in
// Partitions/6 and Partitions/8 with copies that differ, last changed before
// either was written; Partitions/8 holds elements of its own changed in save
// 6, Partitions/6 none later than save 5, which settles the panels. Here
// those elements are dated to save 5: the panels are settled by no rule,
// while the elements stored in both and changed in save 6 stay settled.
inline std::vector<std::uint8_t> curtain_walls_without_a_later_save(
    const std::vector<std::uint8_t>& bytes) {
  return without_a_later_save(bytes, "Partitions/8", 6, 5);
}

}  // namespace quelmar::writeback_testing
