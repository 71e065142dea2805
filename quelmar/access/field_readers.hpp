#pragma once

// Readers that turn a few well-known Revit fields of a decoded object into
// typed values, and two list operations the readers share. None fails: a
// field that is missing or of another shape gives none, and the caller
// decides what that means. The last field of a name decides.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// The built-in parameter that holds a roof's offset from its level.
inline constexpr std::int64_t kRoofLevelOffsetParam = -1001701;

struct LineEndpoints {
  std::array<double, 3> start{};
  std::array<double, 3> end{};
};

// The end points o + t0*d and o + t1*d of a line object ("m_origin",
// "m_dirVec", "m_endParams", all finite) when the line is horizontal
// (|d.z| < 1e-8) and longer than 1e-6 in plan.
std::optional<LineEndpoints> horizontal_line_endpoints(const Object& line);

// The named field as a count: an `Int` that is not negative.
std::optional<std::uint64_t> nonnegative_int_field(const Object& object, std::string_view name);

// The value of one parameter entry when its "m_paramId" is the roof level
// offset parameter; an `Int` or `F32` value is widened.
std::optional<double> roof_level_offset(const ArchiveValue& entry);

// Removes every value whose element id is `id`, keeping the others' order.
void remove_element_id_values(ListItems& values, std::int64_t id);

// The tag of each name's class in name order; names without a class are
// left out, so the result may be shorter.
std::vector<std::uint16_t> class_tags_of(const ClassTable& table,
                                         std::span<const std::string_view> names);
std::vector<std::uint16_t> class_tags_of(const ClassTable& table,
                                         std::span<const std::string> names);

}  // namespace quelmar
