#pragma once

// What a commit is asked to do and what it reports: the types the commit's
// entry points (commit.hpp) and its stages share.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/writeback/element_table_rewrite.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

// A run of partition frames of one kind a commit wrote again, as it lies in
// the new stream: it begins and ends on record boundaries, so its records
// read back from its frames alone. Frames outside such runs keep their bytes.
struct RewrittenRun {
  std::string stream;
  std::uint32_t frame_kind = 0;
  std::uint64_t first_frame = 0;  // in the new stream's frame index
  std::uint64_t frames = 0;
};

// What a commit's read-back of the new file proved, for a caller that checks
// more of the file than the commit does and would otherwise read it again
// (kept only when `CommitRequest::keep_read_back` asks for it).
struct CommitReadBack {
  // The ids the new element table lists, in table order, when the commit
  // rewrote the table: the read-back found the table listing exactly these.
  std::optional<std::vector<std::int64_t>> element_table_ids;
  // Each rewritten stream's whole payload (its stored bytes with the
  // checksum framing taken off), by stream name, as the new document holds
  // it. A stream written again from a checksum block on is left out.
  std::map<std::string, std::vector<std::uint8_t>> payloads;
  // The inflated bytes of each frame the commit rebuilt in those streams,
  // by stream name and frame index, which the read-back inflated from the
  // new document and found to be these.
  std::map<std::string, std::map<std::size_t, std::vector<std::uint8_t>>> frames;
  // The new element table as the reader parses its stream, when the commit
  // rewrote the table (kept whether asked for or not: it is shared, not
  // copied), so that a caller that opens the new file need not inflate and
  // parse it again (share_written_element_table).
  std::shared_ptr<const ElementTable> element_table;
};

struct CommitReport {
  // Copied, moved and destroyed out of line: made inline, they were
  // compiled again in each unit that commits.
  CommitReport() = default;
  CommitReport(const CommitReport& other);
  CommitReport(CommitReport&& other) noexcept;
  CommitReport& operator=(const CommitReport& other);
  CommitReport& operator=(CommitReport&& other) noexcept;
  ~CommitReport();

  std::vector<std::uint8_t> bytes;
  std::vector<std::string> applied;                           // input order, each once
  std::vector<std::pair<std::string, std::string>> rejected;  // (label, reason), by label
  std::vector<std::string> streams;                           // rewritten partition streams
  std::vector<RewrittenRun> runs;                             // their rewritten runs
  std::vector<std::pair<std::string, double>> timings;        // (stage, milliseconds)
  std::uint64_t frames_rewritten = 0;
  std::int64_t payload_growth = 0;
  CommitReadBack read_back;
};

// The report of a commit given nothing to write: the bytes as they came.
inline CommitReport unchanged_commit(std::vector<std::uint8_t> bytes) {
  CommitReport report;
  report.bytes = std::move(bytes);
  return report;
}

// (element id, frame kind) → a record body supplied whole by the caller.
using AuthoredBodies = std::map<std::pair<std::uint64_t, std::uint32_t>, std::vector<std::uint8_t>>;

// What one commit is asked to do.
struct CommitRequest {
  std::vector<RecordEdit> edits{};
  // Record bodies supplied whole, for new records and rewritten ones.
  AuthoredBodies authored_bodies{};
  // The element table's directory slots of new elements.
  DirectoryIds directory_ids{};
  // A delete refuses when anything still refers to the element, instead of
  // clearing those references: judged on the records as the commit writes
  // them, so the commit's own edits may take the references out first.
  bool strict_deletes = false;
  // Edits apply only to records of this partition stream.
  std::optional<std::string> partition_name{};
  // The report keeps what the read-back proved (`CommitReport::read_back`).
  bool keep_read_back = false;
  // Where the edited records lie in these bytes, as a caller that has just
  // read them found them (listing only those records is enough): only their
  // segments are inflated, where the commit would otherwise scan the
  // partitions or the whole file once for its record locations. A stream
  // whose frame index is not the one listed is scanned as without them; a
  // record they do not list is not found.
  std::shared_ptr<const RecordLocations> record_locations{};
};

}  // namespace quelmar
