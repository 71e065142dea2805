/*
 * Wraps the transfer call as a board job whose work closure owns its inputs, so it refers to none
 * of the caller's arguments.
 */
#include "src/app/application/sample_instance_job.hpp"

#include <utility>

#include "src/app/jobs/start_job.hpp"
#include "src/model/model.hpp"

namespace dorvek {

JobHandle start_sample_instance_job(JobBoard& board, std::shared_ptr<const Model> snapshot,
                                    InstanceSample sample, std::size_t level_index,
                                    std::array<double, 2> point_mm, double turn_radians,
                                    std::function<void()> wake,
                                    std::move_only_function<void(SampleInstanceResult)> collect) {
  // Copied first: the closure below moves `sample` away, and argument evaluation order is
  // unspecified.
  std::string name = sample.name;
  return start_job(
      board, JobOptions(std::move(name), std::move(wake)).thread_named("dorvek-sample"),
      [snapshot = std::move(snapshot), sample = std::move(sample), level_index, point_mm,
       turn_radians](JobControl&) {
        // The captured shared pointer keeps the snapshot alive here even after the caller drops
        // its own.
        return transfer_sample_instance(*snapshot, sample, level_index, point_mm, turn_radians);
      },
      std::move(collect));
}

}  // namespace dorvek
