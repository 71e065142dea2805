#include "src/app/application/sample_instance_job.hpp"

#include <mutex>
#include <thread>
#include <utility>

#include "src/model/model.hpp"

namespace dorvek {

struct SampleInstanceJob::State {
  std::mutex mutex;
  std::optional<Result> result;
};

std::unique_ptr<SampleInstanceJob> SampleInstanceJob::start(
    std::shared_ptr<const Model> snapshot, InstanceSample sample, std::size_t level_index,
    std::array<double, 2> point_mm, double turn_radians, std::function<void()> wake) {
  auto state = std::make_shared<State>();
  std::string name = sample.name;
  std::thread([state, snapshot = std::move(snapshot), sample = std::move(sample), level_index,
               point_mm, turn_radians, wake = std::move(wake)] {
    Result result =
        transfer_sample_instance(*snapshot, sample, level_index, point_mm, turn_radians);
    {
      const std::lock_guard lock(state->mutex);
      state->result = std::move(result);
    }
    if (wake) wake();
  }).detach();
  return std::unique_ptr<SampleInstanceJob>(
      new SampleInstanceJob(std::move(name), std::move(state)));
}

SampleInstanceJob::~SampleInstanceJob() = default;

std::optional<SampleInstanceJob::Result> SampleInstanceJob::poll() {
  const std::lock_guard lock(state_->mutex);
  return std::exchange(state_->result, std::nullopt);
}

}  // namespace dorvek
