#pragma once

// Pinning: the element's lock flag ("m_locked" of the root object of its
// element record), set only on the live project element with that id.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

class RvtFile;

// Sets the root's "m_locked" to `locked`. The changed positions: [0] when the
// flag changed, none when it already had that value. Refusals: "missing
// element root" (no objects), "not a live project element" (the root's
// "m_id" is not `element_id`, its "m_famId" is not -1 or its "m_moribund" is
// not false), "missing native element lock field" (no boolean "m_locked").
NumbersOrRefusal element_lock_edit(std::int64_t element_id, bool locked, DecodedRecord& record);

// The edit of the element record labelled "set pin {id} to {true|false}".
RecordEdit set_pinned_record_edit(std::int64_t element_id, bool pinned);

// An element whose pin can be flipped, and where its element record lies.
struct PinnableElement {
  std::uint64_t id = 0;
  bool locked = false;
  std::string stream;     // its partition
  std::size_t frame = 0;  // the element frame that holds the whole record
};

// The first such element in partition and frame order among records that
// lie whole in one element frame and decode fully, taking only the current
// copy of an element stored in more than one partition: the element tests
// and benchmarks pin. Nothing when the file has none.
std::optional<PinnableElement> first_pinnable_element(const RvtFile& file);

}  // namespace quelmar
