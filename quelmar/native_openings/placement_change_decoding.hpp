#pragma once

// Comparing one partition stream in two revisions of a project and turning
// the difference into record edits, when the difference is only a placement
// change: a door or window moved along its wall, its boxes and transforms
// following, and the wall's graphics following the cut. Object by object
// and field by field only the fields a placement moves may differ, and
// every changed object must re-encode to its own stored bytes, so that the
// edits written from the donor's objects give back exactly what Revit wrote.
// Records are read with 4-byte ids (Revit 2023 partitions).

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/visitors/raw_record_copies.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

// One object of a record replaced whole: its fields and class tag.
struct ObjectPatch {
  std::size_t index = 0;
  FieldList fields;
  std::uint16_t tag = 0;
};

// What the comparison of every partition fills.
struct TransferContext {
  std::set<RawRecordKey> changed_keys;
  std::set<std::string> changed_partitions;
  std::vector<RecordEdit> edits;
  const ClassTable* classes = nullptr;
  std::int64_t wall_id = 0;
  std::string label;
};

// The fields a placement may move in an object of `class_name` in a record
// of `frame_kind` (the wall's records or another's).
std::vector<std::string_view> allowed_placement_fields(std::uint32_t frame_kind, bool wall_record,
                                                       std::string_view class_name);

// Equal, or the same shape with finite F64 numbers wherever they differ.
bool values_match_in_shape(const ArchiveValue& a, const ArchiveValue& b);

// "truncated record", "incomplete native record for class tag {tag}".
RvtResult<DecodedRecord> decode_whole_record(const ClassTable& classes,
                                             std::span<const std::uint8_t> body);

// The commit body of a placement edit: each patched object replaced,
// keeping its archive index.
NumbersOrRefusal apply_object_patches(const std::vector<ObjectPatch>& patches,
                                      DecodedRecord& record);

// Adds the edits of the records of `keys` that differ between source and
// donor in `path`, refusing any other difference: "native frame layout
// differs in {path}", "other native frame changed in {path}", "native
// placement shifted the record layout", "duplicate changed native record",
// the decoding texts, "native archive topology changed", "native object
// identities changed", "unknown native object class", "non-placement change
// in native {class}", "native destination object does not re-encode
// exactly", "the native position change has no decoded patch", "other
// project data changed in {path}".
RvtResult<void> collect_partition_placement_edits(const RvtFile& source, const RvtFile& donor,
                                                  const std::string& path,
                                                  const std::set<RawRecordKey>& keys,
                                                  TransferContext& context);

// The partition equal in both files but for the records of `excluded`
// (which must keep their places): the layout refusals above and "other
// project data changed in {path}".
RvtResult<void> require_same_partition(const RvtFile& base, const RvtFile& other,
                                       const std::string& path,
                                       const std::set<RawRecordKey>& excluded);

// The records of `keys` the partition holds: "duplicate native record
// identity" for a key met twice.
RvtResult<RawRecordMap> collect_partition_records(const RvtFile& file, const std::string& path,
                                                  const std::set<RawRecordKey>& keys);

}  // namespace quelmar
