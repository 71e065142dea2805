// The class-table parser over hostile bytes: raw inflated "Formats/Latest"
// data, or, when the input is a whole Revit file, its cached class table.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "quelmar/base/check.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint8_t kCfbMagic[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (size >= sizeof kCfbMagic && std::memcmp(data, kCfbMagic, sizeof kCfbMagic) == 0) {
    auto file = quelmar::RvtFile::open_bytes(std::vector<std::uint8_t>(data, data + size));
    if (file) (void)quelmar::class_table(*file);
    return 0;
  }
  const auto table = quelmar::parse_class_table(std::span(data, size));
  if (!table) return 0;
  // What every table promises its users.
  QUELMAR_CHECK(!table->classes.empty(), "a table has classes");
  QUELMAR_CHECK(table->lineage.size() == table->classes.size(), "lineage per class");
  QUELMAR_CHECK(table->numbering().class_field_ids.size() == table->classes.size(),
                "field ids per class");
  for (std::size_t i = 0; i < table->classes.size(); ++i) {
    const auto& c = table->classes[i];
    QUELMAR_CHECK(c.tag == i + quelmar::kFirstClassTag, "tag is index + 12");
    const auto lineage = table->lineage_of(c.tag);
    QUELMAR_CHECK(lineage.has_value(), "a lineage per class");
    QUELMAR_CHECK(!lineage->ancestry.empty() && lineage->ancestry.back() == c.tag,
                  "ancestry ends at the class");
    QUELMAR_CHECK(lineage->ancestry.size() <= 65, "ancestry is bounded");
    (void)table->derives_from(c.tag, c.parent);
  }
  // The table read as an index, its classes decoded as they are asked for,
  // holds the same classes as the whole parse.
  auto indexed = quelmar::parse_class_table_consuming(std::vector<std::uint8_t>(data, data + size));
  QUELMAR_CHECK(indexed.has_value(), "a table that parses whole parses as an index");
  QUELMAR_CHECK(indexed->lineage == table->lineage && *indexed->ancestries == *table->ancestries,
                "the same lineages");
  QUELMAR_CHECK(indexed->by_name == table->by_name, "the same name order");
  QUELMAR_CHECK(indexed->classes == table->classes, "the same classes");
  // A search by field name reads the index's own numbering of the names:
  // it finds what a walk over every class finds.
  for (const auto& c : table->classes) {
    if (c.fields.empty() || !c.fields.front().name) continue;
    const std::string& name = *c.fields.front().name;
    QUELMAR_CHECK(indexed->classes.with_own_field(name) == table->classes.with_own_field(name),
                  "the same classes by a field's name");
    break;
  }
  return 0;
}
