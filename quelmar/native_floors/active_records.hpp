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
#include <set>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/element_index/segment_index.hpp"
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

  // The lookup of the bytes `index` describes: each record is looked for
  // in the segments that hold its copies, and only those are inflated, with
  // the same results as a lookup that inflates every partition. `inflated`
  // are segments of these bytes already inflated (what a commit's read-back
  // found), taken as they are.
  NativeRecordLookup(const RvtFile& file, const ClassTable& classes,
                     std::shared_ptr<const SegmentIndex> index,
                     std::vector<InflatedRun> inflated = {});

  // Finds records through `index` from now on, as the constructor above
  // would, when it lists this file's partitions; false (and nothing
  // changed) otherwise, and for a lookup of written segments.
  bool adopt_index(std::shared_ptr<const SegmentIndex> index, std::vector<InflatedRun> inflated);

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

  // The segments of header and element records whose bytes may hold `form`
  // (four little-endian bytes), partition by partition, headers before
  // elements, each kind in frame order: those the index says hold it, or
  // every one. Errors are those of `runs`.
  RvtResult<std::vector<const InflatedRun*>> segments_mentioning(std::uint32_t form) const;

  // The ids of the element records whose class tag derives from `base_tag`.
  RvtResult<std::set<std::int64_t>> elements_of_class(std::uint16_t base_tag) const;

  // The index of these bytes: the one the lookup was made with, else made
  // from every record segment, which the lookup inflates for it. Not
  // supported for a lookup of written segments made from another one.
  RvtResult<std::shared_ptr<const SegmentIndex>> segment_index() const;

  // The frame index of partition `at` (in `partitions()`).
  RvtResult<std::span<const PartitionFrame>> frames_of(std::size_t at) const;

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
  // The segment `at` of the index, inflated on first need; null when its
  // frames do not make that one segment (the index is not these bytes').
  RvtResult<const InflatedRun*> indexed_segment(std::uint32_t at) const;
  // The segments of the index holding copies of (id, kind), in order; none
  // when the index does not hold.
  RvtResult<std::optional<std::vector<const InflatedRun*>>> indexed_copies(
      std::int64_t id, std::uint32_t frame_kind) const;
  // The element's current record among the copies in `runs`.
  RvtResult<ActiveRecord> pick(std::int64_t id, std::uint32_t frame_kind,
                               std::span<const InflatedRun* const> runs) const;

  const RvtFile& file_;
  const ClassTable& classes_;
  std::vector<std::string> partitions_;
  mutable std::optional<std::optional<AppendedPartitionDelta>> globals_;
  mutable std::vector<std::optional<Partition>> read_;  // by partition, read on first need
  mutable std::map<std::uint32_t, std::shared_ptr<const std::vector<InflatedRun>>> kept_;
  const NativeRecordLookup* before_ = nullptr;
  std::vector<InflatedRun> written_;
  // Set when the lookup finds records through an index; dropped (and every
  // partition scanned) should a segment not be where the index says.
  mutable std::shared_ptr<const SegmentIndex> index_;
  mutable std::map<std::uint32_t, InflatedRun> indexed_;  // by segment of the index
  mutable std::shared_ptr<const SegmentIndex> built_;     // by segment_index, from a scan
};

}  // namespace quelmar
