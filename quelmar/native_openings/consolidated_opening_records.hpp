#pragma once

// A calibrated opening placed in a consolidated project: one whose model
// Revit saved into a single partition as the direct successor of the
// witnessed revision. Before the witness's records are looked for there,
// the project is proved to be that successor: the partition numbered one
// past the witness's, the same element table and content marker, and a
// history that is the witness's plus exactly one consolidating increment.
// Only reads.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/native_openings/opening_replay_plan.hpp"

namespace quelmar {

struct ConsolidatedOpeningRecords {
  std::string partition;
  RawRecordMap records;  // the plan's keys found there
};

// The document history record of "Global/DocumentIncrementTable" bytes
// (framing removed): "missing native document history class", "incomplete
// native document history".
RvtResult<DecodedRecord> read_document_increment_table(const ClassTable& classes,
                                                       std::span<const std::uint8_t> payload,
                                                       std::uint64_t inflate_cap);

// The increments of the table, oldest first; none for a table whose
// permutation is not empty or whose local increments differ.
std::optional<std::vector<ArchiveValue>> document_increments(const DecodedRecord& table);

bool increment_version_matches(const Object& version, std::int64_t caused_by, std::int64_t total);

// The project's history is the witness's with one increment numbered
// `next` (the consolidated partition's number + 1) added by an overwriting
// save.
bool history_extends_by_one_increment(const DecodedRecord& witness, const DecodedRecord& project,
                                      std::int64_t next);

// Refusals (MalformedData): "expected one consolidated native opening
// partition", "invalid consolidated project partition number",
// "consolidated native opening element table or edition differs", "missing
// native project content marker class", "invalid consolidated project
// content marker", the history texts, "consolidated native opening history
// differs", "invalid or duplicate native opening record in consolidated
// partition".
RvtResult<ConsolidatedOpeningRecords> read_consolidated_opening_records(
    const OpeningReplayPlan& plan, const RvtFile& project);

}  // namespace quelmar
