/*
 * Turns class tags into printable labels. The lookup by position reduces each object to its tag
 * and hands that to the lookup by tag, so both label a tag alike.
 */
#include "quelmar/grep_mesh/class_names.hpp"

#include <fmt/format.h>

namespace quelmar {

std::string class_name_of_tag(const ClassTable& table, std::uint16_t tag) {
  // With two classes, tags 12 and 13 index entries 0 and 1, while 14 falls through to "0xe".
  if (tag >= kFirstClassTag &&
      static_cast<std::size_t>(tag - kFirstClassTag) < table.classes.size())
    return table.classes[tag - kFirstClassTag].name;
  return fmt::format("0x{:x}", tag);
}

std::vector<std::string> class_names_of_objects(const DecodedRecord& record,
                                                const ClassTable& table,
                                                std::span<const std::uint64_t> positions) {
  std::vector<std::string> names;
  names.reserve(positions.size());
  for (const std::uint64_t p : positions) {
    // 0 names no class: a label that cannot be mistaken for a real one.
    const std::uint16_t tag = p < record.objects.size() ? record.objects[p].object.tag : 0;
    names.push_back(class_name_of_tag(table, tag));
  }
  return names;
}

}  // namespace quelmar
