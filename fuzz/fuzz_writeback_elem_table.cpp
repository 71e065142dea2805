// Element-table bytes of any shape: parsing never reads out of bounds or
// allocates without a bound, and whatever parses re-encodes to a stream that
// parses back to the same table; removals and appends either refuse or give
// a table that parses with the ids they promised; the copy query agrees
// with the rewrite.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "quelmar/element_index/element_table.hpp"
#include "quelmar/writeback/element_table_rewrite.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelmar;
  constexpr std::uint64_t kCap = std::uint64_t{16} << 20;
  auto table = parse_element_table(std::vector<std::uint8_t>(data, data + size), kCap);
  if (!table) return 0;
  (void)table->entries();
  (void)element_table_greatest_id(*table);
  (void)detect_element_table_trailer(table->data);
  (void)element_table_only_appended(table->data, table->data);

  auto again = encode_element_table_stream(*table, table->data);
  if (again) {
    auto back = parse_element_table(*again, kCap);
    if (!back || back->data != table->data || back->ids != table->ids) std::abort();
  }
  if (table->ids.empty()) return 0;
  const std::int64_t removed[] = {table->ids.front()};
  if (auto r = rewrite_element_table(*table, removed, {}, {})) {
    auto back = parse_element_table(*r, kCap);
    if (!back || std::count(back->ids.begin(), back->ids.end(), removed[0]) != 0) std::abort();
  }
  if (auto next = next_free_element_id(*table)) {
    const AppendedElement added[] = {{table->ids.front(), *next}};
    auto r = rewrite_element_table(*table, {}, added, {});
    if (r) {
      auto back = parse_element_table(*r, kCap);
      if (!back || std::count(back->ids.begin(), back->ids.end(), *next) != 1) std::abort();
    }
    // The commit asks before it edits: a copy the query lets through must
    // not fail the rewrite (that would fail the whole commit), and one it
    // refuses must be one the rewrite refuses.
    const std::int64_t sources[] = {table->ids.front()};
    const bool accepted = element_table_copy_refusals(*table, sources).empty();
    if ((accepted && again && !r) || (!accepted && r)) std::abort();
  }
  return 0;
}
