#pragma once

// Turning the edits aimed at one stored record into its new body. Only the
// objects an edit changed are encoded again; every other object keeps its
// stored bytes. Before the encoder is trusted with a changed object it must
// reproduce that object's stored bytes from the object read again from
// them (unedited), and the new
// body is decoded again before it is returned: an edit that leaves a body
// the decoder reads differently (a changed pointer structure, a count that
// no longer matches) is refused, never written.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

// `buffer` holds the body at `span` (offset and length); the edits run in
// the order given; `root_edits` says how edits of the root alone are
// written (record_edit.hpp). Error texts: "record does not decode: {} at {}", "a probe
// changed its record", "changed object out of range", "object {} does not
// re-encode exactly", "cannot add a parameter set to a partially decoded
// record", "cannot remove objects from a partially decoded record", "an
// edit removed objects from its record" (an edit that does not say it
// removes objects), "patched record does not decode back", and those of the
// edit functions, the encoder and the whole-record rewrite of a record that
// gained or lost objects (parameter_set_edit.hpp).
std::expected<std::vector<std::uint8_t>, std::string> apply_object_edits_to_record(
    const ClassTable& table, std::span<const std::uint8_t> buffer, const RecordSpan& span,
    const std::vector<const RecordEdit*>& edits, RootEdits root_edits = RootEdits::PatchInPlace);

}  // namespace quelmar
