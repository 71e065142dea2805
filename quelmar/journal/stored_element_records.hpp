#pragma once

// The stored records of one element, byte for byte: up to one per frame kind
// (101 header, 102 element, 103 graphics), with the partition stream each
// lies in, and the element ids those records refer to. A writer that carries
// an element from one project file into another takes its records this way,
// compares the elements they refer to in both files, and checks what it
// wrote against what it meant to write.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

struct StoredRecord {
  std::string stream;  // the partition stream, e.g. "Partitions/0"
  std::vector<std::uint8_t> body;

  friend bool operator==(const StoredRecord&, const StoredRecord&) = default;
};

// Frame kind → the element's record of that kind.
using StoredElementRecords = std::map<std::uint32_t, StoredRecord>;

// The records of `id` in the file's partitions, as the commit finds them
// (tagged records whose check word matches their body). Of an element kept
// in two partitions only the current copy counts; an element whose copies
// the file does not settle is refused ("element {id} is stored in more than
// one partition and its current copy is not settled"). No record at all
// gives an empty map. Reading and inflating errors pass on.
RvtResult<StoredElementRecords> stored_element_records(const RvtFile& file, std::int64_t id);

// The number an element-id object holds: its "m_id" when that is a number,
// else the "m_id64" or "m_id" of the identifier object in it; none for an
// object of another shape.
av::Int* element_id_number(Object& element_id);
inline const av::Int* element_id_number(const Object& element_id) {
  return element_id_number(const_cast<Object&>(element_id));
}

// The positive ids the body refers to through element-id objects (objects of
// "ElementId" or a class derived from it), ascending. MalformedData "record
// of element {id} does not decode completely" when the body does not decode
// to its end: a reference in its undecoded rest could not be seen.
RvtResult<std::set<std::int64_t>> referenced_ids_of_body(const ClassTable& table,
                                                         std::span<const std::uint8_t> body,
                                                         std::int64_t id);

}  // namespace quelmar
