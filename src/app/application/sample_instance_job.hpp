#pragma once

// A placement from a sample file, carried out on a thread of its own: the
// native save of the project, the sample's instance placed in a copy of the
// sample and its records carried into the project read every partition of
// both files, which would stall the window (and MCP) on a large model. The
// job works on a snapshot of the model taken on the interface thread; the
// interface thread takes the one result in the board's poll and asks where
// to write the file.

#include <array>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "src/app/jobs/job_board.hpp"
#include "src/app/place_component/sample_instance_transfer.hpp"

namespace dorvek {

struct Model;

using SampleInstanceResult = std::expected<TransferredInstance, std::string>;

// Carries the sample's instance into a copy of `snapshot` as a job of
// `board` named by the sample; `collect` takes the one result in the
// board's poll.
JobHandle start_sample_instance_job(JobBoard& board, std::shared_ptr<const Model> snapshot,
                                    InstanceSample sample, std::size_t level_index,
                                    std::array<double, 2> point_mm, double turn_radians,
                                    std::function<void()> wake,
                                    std::move_only_function<void(SampleInstanceResult)> collect);

}  // namespace dorvek
