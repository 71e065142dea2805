#pragma once

// Writing a replay plan into a target project: first the proof that the
// target is in the witness's before-revision model state (so that the
// after revision's streams fit it), then the streams themselves, replaced
// or added whole, and the new document read back. The one difference a
// target may have is a Mark edited on existing doors in partitions the plan
// does not rewrite: such a partition is proved to be the before revision's
// with those Marks set, and keeps its own bytes.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/native_openings/opening_replay_plan.hpp"
#include "quelmar/writeback/commit_request.hpp"

namespace quelmar {

struct NativeOpeningCreation {
  CommitReport outcome;  // the new bytes; the plan's label; the written streams
  std::int64_t wall_id = 0;
  std::int64_t opening_id = 0;
  std::int64_t symbol_id = 0;
};

// MalformedData: the creation gate (of the target), "native hosted opening
// project streams do not match", "target has a different model state in
// {path}", and the Mark reconciliation's texts. Holds no reference to
// either buffer when it returns.
RvtResult<void> check_target_against_witness(const SharedBytes& target, const SharedBytes& before,
                                             const OpeningReplayPlan& plan);

// Every drifted partition of the target is the before revision's with the
// Mark of some existing doors changed: "expected only existing door Mark
// edits in the target partition", "target differs from an existing door
// Mark edit", "target has a different model state in {path}".
RvtResult<void> reconcile_door_mark_edits(const RvtFile& before, const RvtFile& target,
                                          std::span<const std::string> drifted);

// The target with the plan's streams: MalformedData "native recipient bytes
// still in use" when another holder keeps the bytes, "written native opening
// does not read back: {path}" when the new document does not hold exactly
// the plan's streams; compound-document errors pass through.
RvtResult<NativeOpeningCreation> commit_opening_plan(SharedBytes target,
                                                     const OpeningReplayPlan& plan);

}  // namespace quelmar
