#pragma once

// Native authoring creates elements from prototypes: three records (header,
// element, graphics) copied from a template or an existing element. Before a
// prototype is used in a project, each record must decode completely under
// the receiving project's class table and every object must re-encode to its
// stored bytes there; only then is one record edit applied to each. A
// prototype of another schema is refused instead of being written in a form
// the project would read differently.
//
// Blob: three records one after another, each a u32 little-endian length n
// and n bytes of record body (root class tag, then the archive objects, root
// archive index 2); nothing follows the third.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

// Edit i (record kinds 0, 1, 2 in this order) is applied to record i.
// MalformedData texts: "incomplete prototype" (not exactly three edits),
// "missing prototype size", "truncated native prototype", "unexpected native
// prototype layout", "incomplete prototype in target schema", "prototype does
// not round-trip in target schema", "trailing prototype data", and the
// record patcher's own.
RvtResult<std::array<std::vector<std::uint8_t>, 3>> adapt_prototype_to_schema(
    const ClassTable& table, std::span<const std::uint8_t> prototype,
    const std::vector<RecordEdit>& edits);

}  // namespace quelmar
