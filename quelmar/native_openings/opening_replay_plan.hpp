#pragma once

// A door or window created the way Revit itself wrote it: a witness pair of
// two revisions of one Revit 2023 project, before and right after one door
// or window was placed on an existing wall, is turned into a replay plan,
// the whole streams of the after revision that carry the addition and the
// proof that they add exactly that opening and its family symbol. A project
// in the before revision's model state then receives those streams byte for
// byte (`opening_plan_commit.hpp`): no id is renumbered, no record encoded.
//
// Revit saves such a pair in one of two ways. An appended save adds the
// next numbered partition, holding the host wall's, the opening's and the
// symbol's records, and rewrites the latest partition without its last
// element frame and the wall's records. A compacted save replaces the
// latest partition by the next-numbered one holding everything
// (`compacted_opening_witness.hpp`).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/visitors/raw_record_copies.hpp"

namespace quelmar {

// The streams a witness never compares and a target keeps as its own.
inline constexpr std::string_view kWitnessUncomparedStreams[] = {
    "BasicFileInfo", "ProjectInformation", "TransmissionData"};
// The directory streams every save of a witness rewrites.
inline constexpr std::string_view kWitnessDirectoryStreams[] = {
    "Contents", "Global/DocumentIncrementTable", "Global/ElemTable", "Global/History",
    "Global/Latest"};

bool is_uncompared_witness_stream(std::string_view path);
bool is_witness_directory_stream(std::string_view path);

struct OpeningReplayPlan {
  std::shared_ptr<const ClassTable> classes;  // the before revision's
  std::string new_partition;
  // The partition a compacted save replaced; none for an appended save.
  std::optional<std::string> removed_partition;
  // Path → the after revision's stored bytes (framing kept).
  std::map<std::string, std::vector<std::uint8_t>> stream_writes;
  // The after revision's records of the wall, the opening and the symbol.
  RawRecordMap placement_records;
  // The after revision's element table, inflated, when it ends in its
  // trailer: a later project whose table only grew still fits the plan.
  std::optional<std::vector<std::uint8_t>> element_table;
  std::string label;  // "create native Door {opening} on wall {wall}"
  std::int64_t wall_id = 0;
  std::int64_t opening_id = 0;
  std::int64_t symbol_id = 0;  // opening + 1
};

// "create native Door 12 on wall 5", "create native Window …".
std::string opening_creation_label(bool is_window, std::int64_t wall, std::int64_t opening);

// The plan of an appended save. Refusals (MalformedData), in order: "invalid
// native opening id", "expected a new opening id on an existing native
// wall", the creation gate, "native hosted opening project streams do not
// match", "expected one new hosted opening partition", "expected the next
// numbered project partition", "unrelated native stream changed: {path}",
// "expected one prior hosted opening partition to change", "expected the
// existing host in the latest project partition", "native hosted opening
// directory or save transaction is missing", the partition analysis texts
// ("unexpected native opening partition layout", "unexpected native opening
// partition frames", "an unrelated native element frame changed", "the new
// partition lacks the host, opening or symbol records", the frame reader's),
// "the native witness changes other model records", "native hosted opening
// element ids do not follow the recipient table", "the native witness
// changes other project element slots", and the record validation's.
// Errors of opening and reading pass through. Only reads.
RvtResult<OpeningReplayPlan> plan_appended_opening_witness(std::span<const std::uint8_t> before,
                                                           std::span<const std::uint8_t> after,
                                                           bool is_window, std::int64_t wall,
                                                           std::int64_t opening);

// The records an appended save's partitions hold for the proof: the before
// revision's latest partition's first and two last frames, the new
// partition's three frames and the rewritten partition's first and last.
struct OpeningPartitionRecords {
  RawRecordMap before;
  RawRecordMap after;
  std::size_t frames = 0;  // the after revision's frames of both partitions
};
RvtResult<OpeningPartitionRecords> analyse_opening_partitions(
    std::span<const std::uint8_t> before_latest, std::span<const std::uint8_t> after_rewritten,
    std::span<const std::uint8_t> after_new, std::uint64_t inflate_limit, std::int64_t wall,
    std::int64_t opening, std::int64_t symbol);

}  // namespace quelmar
