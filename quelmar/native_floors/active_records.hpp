#pragma once

// One element's record of one frame kind as the project holds it now. A
// project Revit saved more than once may keep an element in several
// partitions: the document globals of a two-partition Revit 2023 project name
// the partition its last save appended and which elements that save changed;
// without them the record must be stored once, or which copy is current is
// not known and nothing is edited.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/project_info/document_globals.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// The refusal "element {id}: {message}" the floor editing gives.
RvtError element_error(std::int64_t id, std::string_view message);

struct ActiveRecord {
  std::string partition;  // the "Partitions/" stream holding it
  DecodedRecord record;
};

// One segment of a run of records of one frame kind, inflated: a few
// consecutive frames whose bytes begin and end on record boundaries (see
// run_segments.hpp), as the partition scan hands it over.
struct InflatedRun {
  std::string partition;
  std::uint32_t frame_kind = 0;
  std::vector<std::uint8_t> bytes;
  std::vector<RecordSpan> records;
  std::uint32_t first_frame = 0;  // in the partition's frame index
  std::uint32_t frames = 0;
};

// A file being read: its partitions in listing order and, read once on first
// need, its document globals. On the first lookup every partition stream is
// read and indexed, and the records of the kind looked up (header, element
// or graphics) are inflated and kept: a floor's proof looks up its three
// records and those of its sketch and searches the header and element kinds
// whole, and the commit that writes the floor is told where its records lie,
// so that each kind is inflated once for all of them.
class NativeRecordLookup {
 public:
  NativeRecordLookup(const RvtFile& file, const ClassTable& classes);
  // The lookup of a file a commit wrote from `before`'s by rewriting only
  // the segments `written` (each segment of the new file, inflated as the
  // commit's read-back found it): they stand for every segment of `before`
  // of their partition and kind that holds one of their records, and every
  // other segment is `before`'s (its bytes did not change). When the files'
  // partitions differ, the new file is read afresh.
  NativeRecordLookup(const RvtFile& file, const ClassTable& classes,
                     const NativeRecordLookup& before, std::vector<InflatedRun> written);

  const RvtFile& file() const { return file_; }
  const ClassTable& classes() const { return classes_; }
  const std::vector<std::string>& partitions() const { return partitions_; }

  // The element's current record of `frame_kind` (0x65, 0x66 or 0x67),
  // decoded whole. Refusals (MalformedData): "duplicate native record {kind}
  // in {partition}", "incomplete native record {kind} in {partition}",
  // "native record {kind} was not found", "native record {kind} is missing
  // from active partition {partition}", "active floor record {kind} revision
  // is ambiguous", the kind written as 0x66. Read errors pass through.
  RvtResult<ActiveRecord> find(std::int64_t id, std::uint32_t frame_kind) const;

  // The element part, whose root must hold `m_id` = id, else "native element
  // archive has a different element ID".
  RvtResult<ActiveRecord> element(std::int64_t id) const;

  // The segments of `frame_kind` (0x65, 0x66 or 0x67) of every partition, in
  // listing order and frame order within a partition. Read and inflation
  // errors pass through; a frame that does not inflate is one.
  RvtResult<std::shared_ptr<const std::vector<InflatedRun>>> runs(std::uint32_t frame_kind) const;

  // Where every stored copy of the given records lies, for a commit of these
  // bytes (CommitRequest::record_locations): the frame index and block
  // layout of every partition and the segment of each record. Errors are
  // those of `runs`; a lookup of written segments has no locations of its
  // own (their frames are the new file's, the others' the old one's).
  RvtResult<std::shared_ptr<const RecordLocations>> locations_of(
      const std::vector<std::pair<std::int64_t, std::uint32_t>>& records) const;

 private:
  struct Partition {
    std::vector<std::uint8_t> payload;
    LocatedStream located;
  };
  // The segments of `frame_kind` a record is looked for in, partition by
  // partition.
  RvtResult<std::vector<const InflatedRun*>> segments(std::uint32_t frame_kind) const;
  RvtResult<const Partition*> partition(std::size_t at) const;
  // The segments of `frame_kind` in partition `at`, added to `out`.
  RvtResult<void> scan_partition(std::size_t at, std::uint32_t frame_kind,
                                 std::vector<InflatedRun>& out) const;
  const std::optional<AppendedPartitionDelta>& globals() const;

  const RvtFile& file_;
  const ClassTable& classes_;
  std::vector<std::string> partitions_;
  mutable std::optional<std::optional<AppendedPartitionDelta>> globals_;
  mutable std::vector<std::optional<Partition>> read_;  // by partition, read on first need
  mutable std::map<std::uint32_t, std::shared_ptr<const std::vector<InflatedRun>>> kept_;
  const NativeRecordLookup* before_ = nullptr;
  std::vector<InflatedRun> written_;
};

}  // namespace quelmar
