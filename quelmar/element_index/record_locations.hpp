#pragma once

// Where the element records of a project lie: for every record of every
// partition stream, the run segment that holds it (the few frames whose
// bytes begin and end on record boundaries around it). Found once per open
// file by a scan of every partition, it lets a commit inflate only the
// segments of the records it edits instead of every frame before them. The
// same scan notes which segments hold the bytes of each id the element table
// lists, so that a delete searches only those for records that refer to the
// deleted element. The locations belong to the file's bytes, which never
// change while it is open.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/element_index/kept_segments.hpp"
#include "quelmar/partitions/held_frames.hpp"
#include "quelmar/partitions/partition_index.hpp"

namespace quelmar {

class RvtFile;

struct RecordLocation {
  std::uint64_t id = 0;
  std::uint32_t frame_kind = 0;
  std::uint32_t stream = 0;       // index in RecordLocations::streams
  std::uint32_t first_frame = 0;  // in the stream's frame index
  std::uint32_t frames = 0;       // frames of the segment

  friend bool operator==(const RecordLocation&, const RecordLocation&) = default;
};

// The last record of a segment (see RecordLocation), as the scan found it:
// records written after it are added at the end of the segment's bytes.
struct SegmentTail {
  std::uint32_t first_frame = 0;
  std::uint32_t frames = 0;
  std::uint64_t last_id = 0;

  friend bool operator==(const SegmentTail&, const SegmentTail&) = default;
};

// What a commit needs of a partition stream to read only part of it: its
// frame index and its stored checksum-block layout.
struct LocatedStream {
  std::string name;
  std::vector<PartitionFrame> frames;  // as `partition_frames_of` indexes the payload
  std::vector<BlockLayout> blocks;
  // Whether our block encoder writes the stored final block again.
  bool final_reproduced = false;
  // Per segment of record frames, in frame order: its last record, when that
  // is one the scan lists (a tagged record whose check word matches).
  std::vector<SegmentTail> segment_tails;

  // The tail of the segment that starts at `first_frame`, if the scan listed one.
  const SegmentTail* tail_of_segment(std::uint32_t first_frame) const;
};

// A segment of record frames (see RecordLocation) whose bytes hold, at
// some offset, the stored form of an element id the file's table lists:
// where a delete looks for the records that may still refer to the element,
// instead of inflating every frame of the file.
struct IdMention {
  std::uint64_t form = 0;  // the id's low `id_width` bytes
  std::uint32_t stream = 0;
  std::uint32_t first_frame = 0;
  std::uint32_t frames = 0;

  friend bool operator==(const IdMention&, const IdMention&) = default;
};

// A segment of record frames with every small value its bytes hold (see
// SegmentFindings::forms), as the scan found or kept them.
struct FormSegment {
  std::uint32_t stream = 0;
  std::uint32_t first_frame = 0;
  std::uint32_t frames = 0;
  std::shared_ptr<const SegmentFindings> findings;
};

struct RecordLocations {
  unsigned id_width = 0;
  // Found by a scan of every partition of the file (find_record_locations),
  // not listing only some records.
  bool whole = false;
  std::vector<LocatedStream> streams;  // the partition streams, listing order
  // Sorted by (id, kind, stream, first frame); a record found twice is listed twice.
  std::vector<RecordLocation> records;
  // Which segments hold the form of each listed id. Not indexed (and both
  // lists empty) when the file's element table does not read or its ids
  // lie too far apart to be told by a bitmap: then every segment may
  // mention any. A scan keeps each segment's forms (`form_segments`, in
  // stream and frame order, beside the table's forms in `listed_forms`)
  // rather than a mention per listed id, which it would have to sort, and a
  // segment scanned before (see kept_segments.hpp) costs nothing more;
  // `mentions` lists mentions made otherwise, sorted by (form, stream,
  // first frame).
  bool mentions_indexed = false;
  std::vector<IdMention> mentions;
  std::vector<FormSegment> form_segments;
  // One bit per form, set for the forms of the table's ids.
  std::shared_ptr<const std::vector<std::uint64_t>> listed_forms;

  // Every location of the record (id, kind), in stream and frame order.
  std::span<const RecordLocation> find(std::uint64_t id, std::uint32_t frame_kind) const;
  // The segments whose bytes hold `form`, the form of a listed id, in
  // stream and frame order.
  std::vector<IdMention> mentions_of(std::uint64_t form) const;
};

// Whether a scan indexes the segments that mention each listed id
// (`RecordLocations::mentions`): a delete needs them; a reader that only asks
// where records lie does not, and the search reads every byte of every
// segment (a sixteenth of opening a project whose elements are stored twice,
// where the open asks where the copies lie).
enum class MentionIndex : std::uint8_t { Built, LeftOut };

// One scan of every partition stream with the given id width: records of
// the tagged kinds count only when their check word matches their body, as
// a commit takes them. Errors of reading, unframing or inflating pass on.
// With MentionIndex::LeftOut the mentions stay empty and not indexed; every
// other part is the same. Segments `kept` holds are not inflated again, and
// those inflated are kept there by a scan with the mentions alone: the
// kept findings of a scan without them would lack the forms every scan with
// them asks for.
// A stream named `left_out` is listed in `streams` without frames, blocks or
// records and is not read: the locations are then not whole.
// With `held`, the segments inflated are kept there, as its budget allows,
// for a walk of the same file that reads the streams next.
RvtResult<RecordLocations> find_record_locations(const RvtFile& file, unsigned id_width,
                                                 MentionIndex mentions = MentionIndex::Built,
                                                 KeptSegments& kept = kept_segments(),
                                                 std::string_view left_out = {},
                                                 HeldFrames* held = nullptr);

// The file's locations with its commit id width, found by one scan on first
// use (or those of the same bytes of a small file the process found lately)
// and shared read-only afterwards, so that commits on an open file inflate
// only the frames their records are in. Thread-safe; a failure caches
// nothing.
RvtResult<std::shared_ptr<const RecordLocations>> record_locations(const RvtFile& file);

// The id width commits use for a file: 8 bytes from Revit 2024, else 4.
unsigned commit_id_width(const RvtFile& file);

}  // namespace quelmar
