#pragma once

// Shapes of a field or a class that the byte layouts of faces, loops and
// edges each test: a layout holds only where the class's fields have them.

#include <algorithm>
#include <cstdint>
#include <span>

#include "quelmar/archive/object_field_plan.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// One owning pointer with its target's tag, not in a list.
inline bool one_owning_pointer(const FieldDef& fd) {
  return container_kind(fd.type_code) == 0 && owns_with_tags(fd) && !fd.element;
}

// One weak reference, not in a list: its value is the index it holds.
inline bool one_weak_ref(const FieldDef& fd) {
  return container_kind(fd.type_code) == 0 && pointer_kind(fd.type_code) == 3 &&
         base_code(fd.type_code) != 13 && !fd.element;
}

// Whether `tag` is one of the classes a layout reads.
inline bool layout_reads_tag(std::span<const std::uint16_t> tags, std::uint16_t tag) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

}  // namespace quelmar
