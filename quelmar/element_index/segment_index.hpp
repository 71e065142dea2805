#pragma once

// Which run segments (run_segments.hpp) of a project's partitions hold each
// element's records, every stored copy in every partition, as a scan of
// every record frame finds them. A reader that must see each copy of a few
// elements (to refuse duplicates and copies whose revision is not settled)
// then inflates only the segments that hold them, instead of every frame of
// every partition. Besides where records are, it keeps what readers ask of
// all records without their bytes: the class tag each record body starts
// with, and which segments hold the four-byte form of each element id the
// index lists anywhere in their bytes (where records that may refer to the
// element can lie).
//
// An index belongs to the bytes it was made from. A commit that rewrote a
// few segments yields the index of its new bytes by `patched_segment_index`
// from the segments its read-back inflated, without another scan.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {

struct IndexedSegment {
  std::uint32_t stream = 0;  // in SegmentIndex::streams
  std::uint32_t frame_kind = 0;
  std::uint32_t first_frame = 0;  // in the stream's frame index
  std::uint32_t frames = 0;

  friend bool operator==(const IndexedSegment&, const IndexedSegment&) = default;
};

struct IndexedRecord {
  std::uint64_t id = 0;  // RecordSpan::id
  std::uint32_t frame_kind = 0;
  std::uint32_t segment = 0;  // in SegmentIndex::segments
  // The body's first two bytes, little-endian (its class tag), when the body
  // and the segment's bytes hold them.
  std::optional<std::uint16_t> class_tag;

  friend bool operator==(const IndexedRecord&, const IndexedRecord&) = default;
};

struct IndexedMention {
  std::uint32_t form = 0;  // an id's four low bytes
  std::uint32_t segment = 0;

  friend bool operator==(const IndexedMention&, const IndexedMention&) = default;
};

// What a frame's header and trailer say of it, apart from where it lies:
// a frame a commit copied keeps all of it, so a patch can tell that the
// frames it did not rewrite are the ones indexed.
struct FrameMark {
  std::uint32_t stored_len = 0;
  std::uint32_t records_len = 0;
  std::uint32_t frame_kind = 0;
  std::uint32_t frame_extra = 0;
  std::uint16_t tag_a = 0;
  std::uint16_t tag_b = 0;

  static FrameMark of(const PartitionFrame& frame);
  friend bool operator==(const FrameMark&, const FrameMark&) = default;
};

struct SegmentIndex {
  std::vector<std::string> streams;           // partition streams, listing order
  std::vector<std::vector<FrameMark>> marks;  // per stream, each frame of its index
  std::vector<IndexedSegment> segments;       // by stream, then first frame
  std::vector<IndexedRecord> records;         // by (id, kind, segment); a copy once per span
  // The ids whose forms the mentions cover (a bitmap by form), and the
  // segments holding each of them, by (form, segment), each pair once. Not
  // indexed (and empty) when the ids lie too far apart for a bitmap.
  bool mentions_indexed = false;
  std::vector<std::uint64_t> mentioned_forms;
  std::vector<IndexedMention> mentions;

  // The record's copies, in stream and frame order.
  std::span<const IndexedRecord> find(std::uint64_t id, std::uint32_t frame_kind) const;
  // Whether `mentions_of(form)` names every segment holding `form`.
  bool covers_form(std::uint64_t form) const;
  // The segments holding `form`, in stream and frame order.
  std::span<const IndexedMention> mentions_of(std::uint32_t form) const;

  friend bool operator==(const SegmentIndex&, const SegmentIndex&) = default;
};

// One segment as a scan or a read-back inflated it.
struct ScannedSegment {
  std::uint32_t stream = 0;
  std::uint32_t frame_kind = 0;
  std::uint32_t first_frame = 0;
  std::uint32_t frames = 0;
  std::span<const std::uint8_t> bytes;
  std::span<const RecordSpan> records;
};

// The index of every segment of the record kinds a scan found, given with
// the streams' frame indexes. Segments are listed by stream and frame order
// (each stream's segments of all record kinds); the mentions cover the ids
// of the segments' records.
SegmentIndex build_segment_index(std::vector<std::string> streams,
                                 std::span<const std::span<const PartitionFrame>> frames,
                                 std::span<const ScannedSegment> segments);

// The index of bytes a commit wrote from the indexed ones by rewriting the
// `written` segments (their frames in the new streams' numbering) and
// copying every other frame, given the new streams and frame indexes. A
// written segment stands for the indexed segments of its stream and kind
// whose first record it holds. None when that does not account for the new
// frames: the streams differ, a frame kept is not the one indexed, or the
// written segments do not each take the place of adjacent indexed ones.
std::optional<SegmentIndex> patched_segment_index(
    const SegmentIndex& before, const std::vector<std::string>& streams,
    std::span<const std::span<const PartitionFrame>> frames,
    std::span<const ScannedSegment> written);

// An index kept with the bytes it describes, handed from a writer to the
// next one on the bytes it wrote (a save that writes several elements in
// turn), or kept while a document is open, so that no writer scans bytes
// already indexed.
struct SegmentIndexCarry {
  SharedBytes bytes;
  std::shared_ptr<const SegmentIndex> index;

  // The index when `other` holds the bytes it describes (the same held
  // bytes or equal ones); none otherwise, and for bytes read on demand.
  std::shared_ptr<const SegmentIndex> index_of(const SharedBytes& other) const;
};

}  // namespace quelmar
