#pragma once

// An element id that may be absent, in one word: an element's level and its
// type. One word less than a std::optional put the element's map node, in
// the elements as read and the editable ones alike, into the allocator's
// next smaller block.
//
// Absence is the one id no document gives, the least 64-bit value (Revit's
// ids count up from zero, its built-in ones down from small negatives; the
// editor's own start at minus one and minus 10^12 and count down): that id
// given is taken as none, as a record with an id out of range is read as
// naming nothing.

#include <cstdint>
#include <limits>
#include <type_traits>

#include "quelmar/base/marked_optional.hpp"
#include "src/json/optional_like.hpp"

namespace dorvek {

using OptionalId = quelmar::MarkedOptional<std::int64_t, std::numeric_limits<std::int64_t>::min(),
                                           quelmar::MarkGiven::ReadsAsNone>;

static_assert(sizeof(OptionalId) == sizeof(std::int64_t));

}  // namespace dorvek

template <>
struct dorvek::json::IsOptional<dorvek::OptionalId> : std::true_type {};
