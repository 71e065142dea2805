#pragma once

// The bytes a stored value takes when its definition alone says so, the
// same for every object: scalars but strings and owning pointers, weak
// references, fixed-count lists and compounds of such, and objects embedded
// whole of a class whose every field is such. A reader that finds a field
// of an object by its place in the bytes, without decoding the fields
// before it, counts on these. Read as the record decoder reads without
// override lengths.

#include <cstdint>
#include <optional>

#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// The bytes of one stored value of `field`; none when they vary.
std::optional<std::uint64_t> fixed_field_bytes(const ClassTable& table, const FieldDef& field);

// The bytes of one item of a list of `field` (a counted or a fixed-count
// one, whose count the definition or the data gives); none when they vary.
std::optional<std::uint64_t> fixed_list_item_bytes(const ClassTable& table, const FieldDef& field);

}  // namespace quelmar
