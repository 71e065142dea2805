#pragma once

// A placement from a sample file, carried out on a thread of its own: the
// native save of the project, the sample's instance placed in a copy of the
// sample and its records carried into the project read every partition of
// both files, which would stall the window (and MCP) on a large model. The
// job works on a snapshot of the model taken on the interface thread; the
// interface thread takes the one result in its job polling and asks where
// to write the file.

#include <array>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "src/app/place_component/sample_instance_transfer.hpp"

namespace dorvek {

struct Model;

class SampleInstanceJob {
 public:
  using Result = std::expected<TransferredInstance, std::string>;

  // `wake` runs on the job's thread once the result is ready.
  static std::unique_ptr<SampleInstanceJob> start(std::shared_ptr<const Model> snapshot,
                                                  InstanceSample sample, std::size_t level_index,
                                                  std::array<double, 2> point_mm,
                                                  double turn_radians, std::function<void()> wake);
  ~SampleInstanceJob();
  SampleInstanceJob(const SampleInstanceJob&) = delete;
  SampleInstanceJob& operator=(const SampleInstanceJob&) = delete;

  // The sample's display name, for what the window says meanwhile.
  const std::string& sample_name() const { return sample_name_; }
  // The result once it arrived; never blocks, and gives it once.
  std::optional<Result> poll();

 private:
  struct State;
  SampleInstanceJob(std::string sample_name, std::shared_ptr<State> state)
      : sample_name_(std::move(sample_name)), state_(std::move(state)) {}
  std::string sample_name_;
  std::shared_ptr<State> state_;
};

}  // namespace dorvek
