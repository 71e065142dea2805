#pragma once

// Partition streams read head by head instead of whole: large streams are
// opened as a payload reader, and one forward pass lists their frames by
// reading 19 bytes per frame (header and gzip signature); a large stream's
// pass is walked in stretches side by side, joined into the one pass. The
// scans then seek to each frame they want. A header that makes no sense is
// not an error: the indexer searches for the next gzip signature.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/container/bch_stream_reader.hpp"

namespace quelmar {

class RvtFile;

struct StreamedFrameEntry {
  std::uint64_t member_offset = 0;  // frame header offset + 16
  std::uint64_t stored_len = 0;
  std::uint32_t records_len = 0;
  std::uint32_t frame_kind = 0;

  friend bool operator==(const StreamedFrameEntry&, const StreamedFrameEntry&) = default;
};

struct StreamedPartition {
  std::vector<StreamedFrameEntry> frames;  // stream order, strictly increasing, not overlapping
  CrcFileStreamReader reader;
  std::uint64_t max_inflated_bytes = 0;  // the frame limit of every scan
  std::string stream_name;
  // Headers that did not read though a gzip member follows them where
  // their frame's would: frames lost to a damaged header (counted as
  // skipped frames by the walks).
  std::uint64_t unreadable_headers = 0;
};

// The names the object archive codec uses for the same things.
using PartitionFrameEntry = StreamedFrameEntry;
using PartitionReader = StreamedPartition;

// The payload reader of a partition stream: refused (Cfb "partition '{}'
// size {} exceeds file limit {}") when the stream is larger than the file's
// max_buffer_bytes; a missing stream is StreamNotFound.
RvtResult<CrcFileStreamReader> read_partition_stream(const RvtFile& file, std::string_view name);

// True when the stream exists and is larger than the file's max_stream_bytes.
bool stream_exceeds_limit(const RvtFile& file, std::string_view name);

// Opens and indexes a partition stream. Fails with MalformedData "partition
// '{}' has no readable frame headers" when no frame is found, "partition '{}'
// exceeds the frame count limit" past 1,000,000 frames, and with Io errors
// of the reader ("failed to fill whole buffer" when the stream ends early).
RvtResult<StreamedPartition> read_partition(const RvtFile& file, std::string_view name);

// The indexing of `read_partition` over a reader already open.
RvtResult<StreamedPartition> index_partition(CrcFileStreamReader reader, std::string_view name,
                                             std::uint64_t max_inflated_bytes);

// Another reader of the same stream.
using ReaderOpener = std::function<RvtResult<CrcFileStreamReader>()>;

// The same index, its heads walked on the pool: the stream is cut into
// `stretches` of bytes, each walked by a reader of `open_another`'s from its
// first byte, and the walks are joined where the walk from the stream's
// first head meets them. The frames, the headers counted, the errors and
// the limit are those of `index_partition`, which decides wherever a
// stretch did not read or held more than its share of the frame limit.
RvtResult<StreamedPartition> index_partition_in_stretches(CrcFileStreamReader reader,
                                                          const ReaderOpener& open_another,
                                                          std::string_view name,
                                                          std::uint64_t max_inflated_bytes,
                                                          std::size_t stretches);

// Indexes the file's partition streams of at least `least_bytes` stored
// bytes now, on the pool, for the walk that reads them later: the walk's
// `read_partition` of each takes its index instead of indexing the stream,
// once (a later read indexes it again). Beside other work at the start of
// an open, so that the walk's first frames are not held back by the index
// of a large partition. Nothing on one thread, and nothing kept of a stream
// whose index fails (its read fails as it would).
void index_partitions_ahead(const RvtFile& file, std::uint64_t least_bytes);
// The same for the streams whose index is walked in stretches (16 MiB and more).
void index_partitions_ahead(const RvtFile& file);

// Reads exactly dest.size() bytes, repeating short reads; the end of the
// stream first is Io "failed to fill whole buffer".
RvtResult<void> read_exact(CrcFileStreamReader& reader, std::span<std::uint8_t> dest);

}  // namespace quelmar
