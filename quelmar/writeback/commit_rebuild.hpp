#pragma once

// Writing the changed records into their frames: every frame a changed,
// deleted or new record touches is rebuilt, with its length word computed
// from its definition and its record count (the word before its header)
// moved by the records it lost and gained; the partition's element count
// follows the header records. Everything else keeps its stored bytes.

#include <map>
#include <optional>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/writeback/commit_state.hpp"
#include "quelmar/writeback/container_write.hpp"

namespace quelmar::commit_detail {

struct StreamRewrite {
  ContainerEntry entry;
  // Frame index → the new inflated bytes and the records the frame's run
  // holds after the commit (for reading the output back).
  std::map<std::size_t, std::vector<std::uint8_t>> frames;
  std::vector<std::vector<std::uint64_t>> run_ids;  // ids per rewritten run, in order
};

// Stored payload bytes [start, end) written again as `bytes`.
struct StoredReplacement {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::vector<std::uint8_t> bytes;
};

// The payload with every replacement (sorted, not overlapping) written, in
// the buffer it came in wherever that can hold the result (replacements that
// keep their length, all shrink, or all grow within its capacity), else
// assembled in one pass into a new one: no replacement moves the whole tail
// of the stream again. MalformedData "rebuilt frames overlap in the stream".
RvtResult<std::vector<std::uint8_t>> apply_replacements(
    std::vector<std::uint8_t> payload, const std::vector<StoredReplacement>& replacements);

// A large stream's tail blocks encoded into `StreamTail::blocks`, each read
// back against the entry's payload, for a document laid out afresh (an
// in-place patch encodes them into the document itself). Nothing to do for
// a tail already encoded; the read-back error of `encode_blocks_from`.
RvtResult<void> encode_tail_blocks(ContainerEntry& entry);

// The bytes the decided changes write anew or add, for `Commit::written_bytes`.
std::size_t written_record_bytes(const Commit& c);

// The rewrite of stream `stream_at`, or nothing when none of its records changed.
RvtResult<std::optional<StreamRewrite>> rewrite_stream(Commit& c, std::size_t stream_at,
                                                       CommitReport& report, StageClock& clock);

}  // namespace quelmar::commit_detail
