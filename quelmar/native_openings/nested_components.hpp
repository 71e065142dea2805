#pragma once

// The two shared components a window family may nest, as the project
// stores them: separate family instances named by the window's component
// table (`m_subInstTable`: objects {first: component id, second: its
// index}) and referenced from the window's graphics record beside the
// window's own geometry instance. The copies of a window take its
// components along only in this one shape. Read-only; refusals are texts.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

using ComponentPair = std::pair<std::int64_t, std::int64_t>;

// The window's component table (its kind-102 record): none when the table
// is absent, Null or an empty list; the pair (c1, c2) in table order; or
// "invalid native component table" (not a list), "expected exactly two
// direct shared components" (not two objects), "invalid native component
// IDs" (a `first` that is no element id), "invalid native component table
// entries" (ids not positive and distinct from each other, the wall and the
// window, or `second` values not positive and distinct).
std::expected<std::optional<ComponentPair>, std::string> direct_component_pair(
    const DecodedRecord& window, std::int64_t wall_id, std::int64_t window_id);

// Whether two instance placement objects place the same geometry the same
// way: for each of `m_symbolId`, `m_GRepId`, `m_Trf` (last occurrence),
// both lack it or both hold equal values.
bool instance_info_fields_match(const FieldList& a, const FieldList& b);

// The window's graphics record (kind 103) holds exactly its own geometry
// instance, placed as `window_placement` says, and one identity-placed
// reference to each component: seven objects, a `GElement` root whose
// `m_subNodes` are three nodes. Refusals: "expected one window placement
// and two local component references", "missing native graphics
// placement", "unsupported native graphics placement", "unsupported window
// graphics or component-local transform", "component has no native
// target", "component graphic references a different element", "duplicate
// graphical component reference", "incomplete window graphics closure".
std::expected<void, std::string> verify_window_graphics_closure(const ClassTable& classes,
                                                                const DecodedRecord& graphics,
                                                                const FieldList& window_placement,
                                                                const ComponentPair& components);

}  // namespace quelmar
