#pragma once

// What the grid writers share about a grid element as a whole: the read
// limits they open a project with, and the test that a grid's header record
// depends on nothing but the grid itself and its type (a copy or a move
// would otherwise leave a level, view or other element's dependency behind).

#include <cstdint>
#include <functional>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

inline constexpr ReadLimits kGridWriterLimits{std::uint64_t{2} << 30, std::uint64_t{256} << 20,
                                              std::uint64_t{256} << 20};

// Every item of the list fields of the record's "ElementParents" objects
// (the regeneration wildcards and the flag of non-deterministic children
// aside) is an element id that `allowed` accepts.
bool header_parents_only(const ClassTable& classes, const DecodedRecord& header,
                         const std::function<bool(std::int64_t)>& allowed);

}  // namespace quelmar
