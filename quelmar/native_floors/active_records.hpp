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

// One run of whole records of one frame kind, inflated, as a partition
// scan hands it over.
struct InflatedRun {
  std::string partition;
  std::uint32_t frame_kind = 0;
  std::vector<std::uint8_t> bytes;
  std::vector<RecordSpan> records;
};

// A file being read: its partitions in listing order and, read once on first
// need, its document globals. The header and element records of every
// partition are inflated once, on the first lookup of their kind, and kept
// for the later lookups and the search for records naming an element: a
// floor's proof looks up three element records and searches both kinds
// whole, which would otherwise inflate the project four times.
class NativeRecordLookup {
 public:
  NativeRecordLookup(const RvtFile& file, const ClassTable& classes);
  // The lookup of a file written from `before`'s by rewriting only the
  // partition `rewritten`: the runs `before` kept of every other partition
  // are taken as they are (their bytes did not change), that partition's
  // are inflated from this file.
  NativeRecordLookup(const RvtFile& file, const ClassTable& classes,
                     const NativeRecordLookup& before, std::string rewritten);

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

  // The runs of `frame_kind` of every partition in listing order (kept for
  // the header and element kinds, inflated afresh for the others). Read and
  // inflation errors pass through; a frame that does not inflate is one.
  RvtResult<std::shared_ptr<const std::vector<InflatedRun>>> runs(std::uint32_t frame_kind) const;

 private:
  static bool kept_kind(std::uint32_t frame_kind);
  // Every stored copy of the record, in partition order.
  RvtResult<std::vector<ActiveRecord>> copies(std::int64_t id, std::uint32_t frame_kind) const;
  RvtResult<void> scan_partition(const std::string& partition, std::uint32_t frame_kind,
                                 std::vector<InflatedRun>& out) const;
  const std::optional<AppendedPartitionDelta>& globals() const;

  const RvtFile& file_;
  const ClassTable& classes_;
  std::vector<std::string> partitions_;
  mutable std::optional<std::optional<AppendedPartitionDelta>> globals_;
  mutable std::map<std::uint32_t, std::shared_ptr<const std::vector<InflatedRun>>> kept_;
  // The records found of the kinds not kept, every stored copy, by (id,
  // kind): what a lookup of a file written from this one takes for the
  // partitions that were not rewritten.
  mutable std::map<std::pair<std::int64_t, std::uint32_t>, std::vector<ActiveRecord>> found_;
  const NativeRecordLookup* before_ = nullptr;
  std::string rewritten_;
};

}  // namespace quelmar
