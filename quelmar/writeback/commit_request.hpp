#pragma once

// What a commit is asked to do and what it reports: the types the commit's
// entry points (commit.hpp) and its stages share.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

struct CommitReport {
  std::vector<std::uint8_t> bytes;
  std::vector<std::string> applied;                           // input order, each once
  std::vector<std::pair<std::string, std::string>> rejected;  // (label, reason), by label
  std::vector<std::string> streams;                           // rewritten partition streams
  std::vector<RewrittenRun> runs;                             // their rewritten runs
  std::vector<std::pair<std::string, double>> timings;        // (stage, milliseconds)
  std::uint64_t frames_rewritten = 0;
  std::int64_t payload_growth = 0;
};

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
  // clearing those references.
  bool strict_deletes = false;
  // Edits apply only to records of this partition stream.
  std::optional<std::string> partition_name{};
};

}  // namespace quelmar
