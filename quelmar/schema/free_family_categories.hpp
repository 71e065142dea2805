#pragma once

// The built-in categories whose placed instances stand on their own
// (furniture, equipment, fixtures, ...): the ones the native edits may
// retype, move or delete, and the ones the geometry scan opens as movable.
// One list, so that what the scan offers and what the writer accepts agree.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quelmar {

// The categories by built-in name, in no particular order.
std::span<const std::string_view> free_family_category_names();

// The category's built-in name, when the id has one (ids outside 32 bits
// have none).
std::optional<std::string_view> category_builtin_name(std::int64_t category_id);
bool is_free_family_category(std::int64_t category_id);

}  // namespace quelmar
