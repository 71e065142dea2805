#pragma once

// The bytes a graphics record was decoded from, for the objects its decode
// left without their values: the graphics pass decodes a record's edges
// that way, as their class tags and places alone, and the face loops read
// each edge again from its bytes where they take it. A large solid's edges
// are most of its decoded values (one text element's record: 1,496 edges,
// 1.2 of its 1.9 MB), held beside the rest for the whole of its meshing;
// read one at a time, an edge is held while one loop step reads it.

#include <cstdint>
#include <optional>
#include <span>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/grep_mesh/grep_classes.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// The classes the graphics pass decodes with their values: all but the
// edges, which the face loops read again one at a time.
class ValuedButEdges final : public ValuedClasses {
 public:
  explicit ValuedButEdges(const GrepClasses& grep) : grep_(grep) {}
  bool valued(std::uint16_t tag) const override { return !grep_.is_edge(tag); }

 private:
  const GrepClasses& grep_;
};

struct RecordBytes {
  const ClassTable* table = nullptr;
  // What the record was decoded from, to its end: the record's spans are
  // offsets into it.
  std::span<const std::uint8_t> data;
};

// The object at `position` of `record` with its values: the record's own,
// or, for one decoded without them (no fields, yet bytes stored) when
// `bytes` is given, the same object read again from its bytes into
// `scratch`. None for a position outside the record, or an object whose
// bytes no longer read (they read once, so only bytes other than the
// record's own fail). An object read again holds its whole fields, all of
// which the readers' own lookups find as in the record's.
const Object* object_with_values(const DecodedRecord& record, std::uint64_t position,
                                 const RecordBytes* bytes,
                                 std::optional<ArenaDecodedObject>& scratch);

// The same for the object decoded under archive index `index`.
const Object* object_of_index_with_values(const DecodedRecord& record, std::uint32_t index,
                                          const RecordBytes* bytes,
                                          std::optional<ArenaDecodedObject>& scratch);

}  // namespace quelmar
