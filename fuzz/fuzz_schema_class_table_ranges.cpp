// The class table read in ranges on many threads against the one pass on
// one thread, over hostile bytes: the input repeated until the table is
// large enough to be read in ranges. Both readings must agree, table for
// table or message for message.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "quelmar/base/check.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/field_name.hpp"

namespace {

// Past the size from which a table is read in ranges, and not much more.
constexpr std::size_t kLeastBytes = 160 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<std::uint8_t> table;
  table.reserve(kLeastBytes + size);
  while (table.size() < kLeastBytes) table.insert(table.end(), data, data + size);
  // Names kept apart from the process's, so that what one reading keeps
  // cannot decide the other's; an input ending in a byte below 16 asks for
  // a limit small enough that the refusal of names is reached too.
  const std::uint8_t last = data[size - 1];
  const std::size_t limit = last < 16 ? std::size_t{last} * 4 + 1 : std::size_t{1} << 20;
  quelmar::FieldNameTable kept_one(limit), kept_ranges(limit);
  std::optional<quelmar::RvtResult<quelmar::ClassTable>> one_pass, ranges;
  tbb::task_arena one(1), eight(8);
  one.execute([&] { one_pass.emplace(quelmar::parse_class_table(table, kept_one)); });
  eight.execute([&] { ranges.emplace(quelmar::parse_class_table(table, kept_ranges)); });
  QUELMAR_CHECK(one_pass->has_value() == ranges->has_value(), "both readings agree");
  QUELMAR_CHECK(kept_one.size() == kept_ranges.size(), "both keep as many names");
  if (!*one_pass) {
    QUELMAR_CHECK(one_pass->error().text() == ranges->error().text(), "the same message");
    return 0;
  }
  const quelmar::ClassTable& a = **one_pass;
  const quelmar::ClassTable& b = **ranges;
  QUELMAR_CHECK(a.classes == b.classes, "the same classes");
  QUELMAR_CHECK(a.lineage == b.lineage && *a.ancestries == *b.ancestries, "the same lineages");
  QUELMAR_CHECK(a.numbering().class_field_ids == b.numbering().class_field_ids,
                "the same field numbers");
  QUELMAR_CHECK(a.by_name == b.by_name, "the same name index");
  const auto& a_names = a.numbering().field_names;
  const auto& b_names = b.numbering().field_names;
  QUELMAR_CHECK(a_names.size() == b_names.size(), "as many names");
  for (std::size_t i = 0; i < a_names.size(); ++i)
    QUELMAR_CHECK(*a_names[i] == *b_names[i], "the same names in order");
  return 0;
}
