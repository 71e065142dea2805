#pragma once

// What one commit holds while it runs, shared by its stages (locating,
// applying, rebuilding, the element table). Internal to the write-back
// engine: callers use commit.hpp.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/base/limits.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/element_index/run_segments.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/writeback/commit_request.hpp"
#include "quelmar/writeback/record_edit.hpp"
#include "quelmar/writeback/run_layout.hpp"

namespace quelmar {
struct CommitPlan;
}

namespace quelmar::commit_detail {

using Key = std::pair<std::uint64_t, std::uint32_t>;  // element id, frame kind

class PlanCache;

// The largest stream, partition run and inflated frame a commit reads.
inline constexpr std::uint64_t kCommitLimit = max_stream_bytes;

class StageClock {
 public:
  void mark(CommitReport& report, const char* stage) {
    const auto now = std::chrono::steady_clock::now();
    report.timings.emplace_back(stage,
                                std::chrono::duration<double, std::milli>(now - last_).count());
    last_ = now;
  }

 private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// Within one attempt, records whose edits come first in this order are done first.
int application_order(std::uint8_t record_kind);

struct StreamState {
  std::string name;
  // A large stream is unframed inside its stored buffer (`stored` stays
  // empty) and written back from its first changed block on; whether its
  // stored final block is one our encoder writes is judged before.
  bool large = false;
  bool final_reproduced = false;
  // A large stream may be held from a checksum block on: `split.payload`
  // then starts at payload offset `payload_base` (where block `base_block`
  // starts), `index.frames` are the frames from `frame_base` on with their
  // offsets taken from there, and `split.blocks` is the whole stored layout.
  std::uint64_t payload_base = 0;
  std::size_t base_block = 0;
  std::size_t frame_base = 0;
  std::vector<std::uint8_t> stored;
  ChecksumBlockSplit split;
  PartitionIndex index;
  std::vector<RunState> runs;  // inflated runs that hold a target
};

// A located record: where it lies.
struct Target {
  std::size_t stream = 0;
  std::size_t run = 0;  // in StreamState::runs
  RecordSpan span;
};

// What the final attempt does to one located record.
struct RecordChange {
  std::optional<std::vector<std::uint8_t>> new_body;
  bool deleted = false;
  // Records written directly after this one: (new id, body), in order.
  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> inserts;
  // With a new body: the new body of each of the record's other copies
  // (`Commit::copies`), in their order.
  std::vector<std::vector<std::uint8_t>> copy_bodies;
};

// What the older copy `copy` (of `Commit::copies`) written with the chosen
// record takes of its change: its new body or the delete, never the records
// added behind the chosen copy.
inline RecordChange copy_change(const RecordChange& ch, std::size_t copy) {
  RecordChange out;
  out.deleted = ch.deleted;
  if (ch.new_body) out.new_body = ch.copy_bodies.at(copy);
  return out;
}

struct Commit {
  const ClassTable* table = nullptr;
  // Streams above this size are large (see StreamState).
  std::uint64_t large_stream_bytes = kCommitLimit;
  // Where the file's records lie, when known: only their segments are read.
  const RecordLocations* locations = nullptr;
  // Records stored in more than one partition: only the current copy is a
  // target (null when the file has one partition or its copies are unknown).
  const LiveCopies* live = nullptr;
  unsigned id_width = 8;
  bool strict_deletes = false;
  RootEdits root_edits = RootEdits::PatchInPlace;
  const AuthoredBodies* authored = nullptr;
  // A plan's: what earlier plans on the file read and inflated (null for a
  // commit, which reads the streams it writes).
  const PlanCache* plan_cache = nullptr;
  std::vector<RecordEdit> edits;
  // Edits from this index on were added by the commit (the other records of
  // a deleted element, the clean-up of records that refer to it).
  std::size_t input_edits = 0;
  std::vector<std::string> labels;  // distinct, first appearance
  std::map<Key, std::vector<std::size_t>> groups;
  std::map<std::string, std::string> rejected;
  std::vector<StreamState> streams;
  std::map<Key, Target> located;
  // The other copies of a located record that the commit writes together
  // with it (see `writes_every_copy`); never the chosen copy itself.
  std::map<Key, std::vector<Target>> copies;
  std::set<Key> duplicated;
  std::map<Key, RecordChange> changes;  // the final attempt's results
  // The bytes every record the commit writes anew or adds takes (of any
  // run), counted once when the changes are decided: a run's new buffer is
  // reserved with room for them. Counted per run, it cost a pass over every
  // change for each of the thousands of segments a grown partition has.
  std::size_t written_bytes = 0;

  // Deleting: every element whose records go (the deleted elements and those
  // deleted with them), the texts naming what still refers to each, and
  // the element table, read as soon as a delete is listed.
  std::set<std::uint64_t> deleting;
  std::map<std::uint64_t, std::string> delete_labels;  // the label each element goes under
  std::map<std::uint64_t, std::vector<std::string>> dependencies;
  std::shared_ptr<const ElementTable> element_table;
  bool writes_new_records = false;

  void reject(const std::string& label, std::string reason) {
    rejected.emplace(label, std::move(reason));  // the first reason stays
  }
  bool is_rejected(const std::string& label) const { return rejected.contains(label); }
};

// What tests may set that callers never do.
struct CommitOptions {
  std::uint64_t large_stream_bytes = kCommitLimit;
  // Edits without deletes find their records through the file's record
  // locations (found on first use) instead of scanning the partitions.
  bool use_record_locations = true;
  // Rewritten streams go into (a copy of) the bytes in place where the
  // document allows it; otherwise the document is laid out afresh.
  bool write_in_place = true;
  // Edits of a record's root alone patch the root where it lies.
  RootEdits root_edits = RootEdits::PatchInPlace;
  // From this size of table data on, the new element table of a commit
  // that only deletes is built on a thread of its own while the partitions
  // are searched and rewritten: a grown project's table holds megabytes,
  // deflated again on every delete, as long as the rest of the commit; a
  // smaller one costs less than the thread that would build it.
  std::size_t early_table_rewrite_bytes = std::size_t{1} << 20;
};

// The commit on an open file (see commit.hpp) with `options`.
RvtResult<CommitReport> commit_record_edits_with(const RvtFile& file, CommitRequest request,
                                                 const CommitOptions& options);
RvtResult<CommitReport> commit_record_edits_with(RvtFile&& file, CommitRequest request,
                                                 const CommitOptions& options);
// The plan on an open file (see commit.hpp) with `options`.
RvtResult<CommitPlan> plan_record_edits_with(const RvtFile& file, CommitRequest request,
                                             const CommitOptions& options);

// A record is searched for while some edit of it can still apply.
bool searched(const Commit& c, const Key& key);

// Whether the commit writes every copy of (id, kind), not just the chosen
// one: a settled element that a delete removes goes from every partition
// that holds it, or a reader would find it again in an older copy; and an
// element whose copies are the same bytes in every partition (settled by
// their contents alone) keeps them the same, or the file would no longer
// settle it once saved.
bool writes_every_copy(const Commit& c, const Key& key);

// The stored length word of each frame of a segment, in the frames' order.
inline std::vector<std::uint64_t> stored_length_words_of(const StreamState& s,
                                                         const RunState& run) {
  std::vector<std::uint64_t> out;
  out.reserve(run.frames.size());
  for (const std::size_t f : run.frames) out.push_back(s.index.frames[f].records_len);
  return out;
}

// The counts of a segment's stored layout (see run_layout.hpp), among them
// how each frame defines its stored length word when the stored word
// matches one of the definitions.
inline RunCounts run_counts(const Commit& c, const StreamState& s, const RunState& run) {
  return count_run(run.records, run.ends, run.joined, stored_length_words_of(s, run), c.id_width,
                   run.kind == kPlainFrameKind);
}

}  // namespace quelmar::commit_detail
