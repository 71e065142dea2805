#pragma once

// Feeding a file's partitions through a geometry scan. A partition inflates
// into frames of three kinds: graphics records (103), element records (102)
// and plain records (101). Every element's graphics must be known before its
// element record is examined, and every element record before the plain
// records, so each payload is handed on graphics runs first, then element
// runs, then plain frames, whatever their order in the stream.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/grep_mesh/geometry_scan.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/partitions/inflated_partition.hpp"

namespace quelmar {

// Records of one stream that a caller wants left out of every other stream
// (a copy of the same elements kept elsewhere), and the older copies of the
// elements a project stores in more than one partition; `only`, when given,
// the elements a caller reads alone, every other record left out.
struct RecordFilter {
  std::string stream;
  std::unordered_set<std::int64_t> ids;
  const LiveCopies* copies = nullptr;
  const std::unordered_set<std::int64_t>* only = nullptr;
};

// Drops, in order, the records the filter names, unless `stream` is the
// filter's own stream or the filter names nothing, every older copy of
// an element whose current copy is settled elsewhere, and with `only` every
// record of an element it does not hold.
void drop_filtered_records(std::vector<RecordSpan>& records, const RecordFilter* filter,
                           std::string_view stream, std::uint32_t frame_kind);

// `frames` address `payload` (as `inflate_partition` gives them); a frame
// outside the payload is a broken invariant.
void scan_partition_payload(GeometryScan& scan, std::span<const std::uint8_t> payload,
                            std::span<const FrameSpan> frames);
void scan_partition_payload_filtered(GeometryScan& scan, std::span<const std::uint8_t> payload,
                                     std::span<const FrameSpan> frames, const RecordFilter& filter,
                                     std::string_view stream);

// A stored partition stream (its payload as read, frames still deflated)
// fed kind by kind, one run of frames inflated at a time: the extraction
// then never holds a whole inflated partition, which can be ten times the
// file. Frames that do not inflate are counted and break their run; once
// `total_limit` bytes were inflated for this partition the rest is left
// out.
struct StreamedFeed {
  std::uint64_t skipped_frames = 0;
  bool total_limit_reached = false;
  // Why the partition could not be read again (feed_stored_partition_read_twice).
  std::optional<std::string> read_again_error;
};
// With a filter, the records it drops (drop_filtered_records) are left out
// of every pass, as the conversion's walk leaves them out.
StreamedFeed feed_stored_partition(GeometryScan& scan, std::span<const std::uint8_t> stored,
                                   std::uint64_t total_limit, const RecordFilter* filter = nullptr,
                                   std::string_view stream = {});

// The same for a partition its caller can read again: the graphics pass,
// whose records decode largest, holds only the graphics frames' stored
// bytes (a small share of most partitions), and the partition is read again
// for the element and plain passes. Read again to other frames (a file read
// on demand that changed meanwhile), those passes are left out and the
// reason given. `read_again` is called at most once, and on many threads
// from a pool thread while the last graphics records decode: it must be
// safe to call beside the caller's own work.
using ReadStoredAgain = std::function<RvtResult<std::vector<std::uint8_t>>()>;
StreamedFeed feed_stored_partition_read_twice(
    GeometryScan& scan, std::vector<std::uint8_t>&& stored, const ReadStoredAgain& read_again,
    std::uint64_t total_limit, const RecordFilter* filter = nullptr, std::string_view stream = {});

// What the scan of `file` shows as a family document (see FamilyDocument):
// none for a project or project template.
std::optional<FamilyDocument> family_document_of(const RvtFile& file);

// The geometry model of a whole file, and what could not be read of it: a
// partition that does not read or inflate is reported and the rest of the
// file still extracted.
struct FileGeometry {
  ModelGeometry model;
  bool has_graphics_classes = false;  // false: the file can hold no element graphics
  std::uint64_t partitions = 0;
  std::uint64_t skipped_frames = 0;  // frames that did not inflate
  std::vector<std::string> partition_errors;
};

// Fails only when the class table cannot be read.
RvtResult<FileGeometry> extract_file_geometry(const RvtFile& file);
// The same reading only the records of the elements `only` holds (when not
// null), as if the file held no other: what a caller that looks at a few
// elements needs, without decoding the rest of the model. An element placed
// through a symbol it does not hold lists that symbol in `unresolved_ids`.
RvtResult<FileGeometry> extract_file_geometry(const RvtFile& file,
                                              const std::unordered_set<std::int64_t>* only);

}  // namespace quelmar
