#pragma once

// Edits of a record's root object alone (a pin, a flag of the element),
// written without walking the rest of the record. The root is read on its
// own, the edits run on it, and its new encoding replaces its stored bytes.
// That is the body the whole-record path writes, and the rest of the record
// reads as before: the walk that numbers the objects after the root follows
// only the root's end and its pointers (index, kind and class of each, in
// order), and both are checked to be what they were, while every byte after
// the root is left as stored.
//
// Only a layout the patch is sure of is taken: the root reads alone and
// encodes back to its stored bytes, the edits change the root and nothing
// else, and its new encoding has the stored length. Anything else is left
// to the whole-record path (`apply_object_edits_to_record`), which reads
// every object.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quelmar/schema/class_table.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

// The new body for `body` (a whole element record body, the root's class
// tag first) after `edits`, which must all be root-only; an edit's refusal
// as its text. Nothing when the patch does not take the record, and the
// whole-record path must decide.
std::optional<std::expected<std::vector<std::uint8_t>, std::string>> patch_record_root(
    const ClassTable& table, std::span<const std::uint8_t> body,
    const std::vector<const RecordEdit*>& edits);

}  // namespace quelmar
