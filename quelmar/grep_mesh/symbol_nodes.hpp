#pragma once

// What the 2D symbol walks read of every graphics node: its exact class
// name (the annotation walks match names, not kinds: a class derived from
// "GGroup" under another name is something they cannot draw) and the
// category its graphics info names.

#include <cstdint>
#include <optional>
#include <string>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/grep_mesh/grep_classes.hpp"

namespace quelmar {

// The name of the class of `tag`; null for a tag that names no class.
const std::string* graphics_class_name(const GrepClasses& grep, std::uint16_t tag);

// The element id in "m_categoryId" of the object's "m_GInfo", when that is
// an object with fields and the id reads.
std::optional<std::int64_t> graphics_category_id(const Object& object);

}  // namespace quelmar
