#pragma once

// The records of the runs a commit rewrote, as its read-back of the new
// document found them: a writer that checks what it wrote reads only those
// runs again (every other frame keeps the input's bytes), and takes each
// frame the commit rebuilt as the read-back inflated it instead of
// inflating it a second time.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/writeback/commit_request.hpp"

namespace quelmar {

// The frame indexes of the new payloads, made once per stream on first need.
using ReadBackIndexes = std::map<std::string, PartitionIndex>;

// The inflated bytes of `run`'s frames, joined: a rebuilt frame as the
// read-back kept it, any other frame of the run inflated out of the new
// payload (at most `limit` bytes). None when the read-back kept no payload
// of the run's stream; a frame missing from the new stream fails the check.
RvtResult<std::optional<std::vector<std::uint8_t>>> read_back_run_bytes(const CommitReport& report,
                                                                        const RewrittenRun& run,
                                                                        ReadBackIndexes& indexes,
                                                                        std::uint64_t limit);

}  // namespace quelmar
