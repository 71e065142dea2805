#pragma once

// The thin entry points most native writers commit through: plain record
// edits, a batch of parameter changes, and record edits that come with
// record bodies the caller authored whole. Each fills in what the commit
// expects; authored bodies are first checked to pair with exactly one edit
// each, so that a body is never written without the edit that accounts for
// it.

#include <cstdint>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/param_value_writer.hpp"

namespace quelmar {

struct ParameterChange {
  ParamWriteValue value;
  std::uint64_t element_id = 0;
  std::int64_t parameter_id = 0;
};

RvtResult<CommitReport> apply_record_edits(std::vector<std::uint8_t> bytes,
                                           std::vector<RecordEdit> edits);

// Every key (id, frame kind) must match exactly one edit that writes that
// record: its target id (`new_record_id`, else `element_id`) is the id, its
// kind (below 3, not a delete) maps to that frame kind. Otherwise
// MalformedData "authored body requires exactly one matching record edit"
// and nothing is committed.
RvtResult<CommitReport> apply_authored_record_edits(std::vector<std::uint8_t> bytes,
                                                    std::vector<RecordEdit> edits,
                                                    const AuthoredBodies& authored_bodies);

// One guarded parameter edit per change, in order.
RvtResult<CommitReport> apply_parameter_changes(std::vector<std::uint8_t> bytes,
                                                const std::vector<ParameterChange>& changes);

// The parameter edit ("element {id} parameter {param} = {value}") behind the
// guard that refuses coordinated wall, roof and floor geometry parameters.
RecordEdit set_param_record_edit(ParameterChange change);

}  // namespace quelmar
