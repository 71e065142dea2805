#pragma once

// The one entry through which a point-cloud file becomes a `PointCloud`, and
// the background job the window starts it on.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "src/point_cloud/import/cloud_input.hpp"
#include "src/point_cloud/point_cloud.hpp"

namespace dorvek {

// Smallest sample a load keeps whatever budget it is given.
inline constexpr std::uint64_t kMinCloudBudget = 100;
inline constexpr std::uint64_t kDefaultCloudBudget = 750'000;

// Recognises the format from the first eight bytes, never from the extension
// alone; a file with a binary format's extension but no known signature is
// refused instead of being read as text. `file_name` keeps its extension;
// the cloud is named by the part before its last ".".
std::expected<PointCloud, std::string> load_point_cloud(CloudInput& input,
                                                        std::string_view file_name,
                                                        std::uint64_t budget);

struct LoadedCloud {
  PointCloud cloud;
  std::optional<std::string> placement_note;
};

// Loads the file at `path` and places it by the nearest object.json that
// speaks for it (see find_cloud_placement), when there is one.
std::expected<LoadedCloud, std::string> load_point_cloud_file(const std::filesystem::path& path,
                                                              std::uint64_t budget);

// One background load: the worker owns the path, the caller polls without
// blocking. Dropping the job discards the worker's result.
class CloudLoadJob {
 public:
  using Result = std::expected<LoadedCloud, std::string>;
  // None when nothing has arrived yet; the result is handed out once.
  std::optional<Result> poll();

  struct Slot;

 private:
  friend std::unique_ptr<CloudLoadJob> load_point_cloud_job(std::filesystem::path, std::uint64_t,
                                                            std::function<void()>);
  std::shared_ptr<Slot> slot_;
};

// Starts the load on its own detached thread; `done` runs on that thread
// once the result is there (the window's wake-up).
std::unique_ptr<CloudLoadJob> load_point_cloud_job(std::filesystem::path path, std::uint64_t budget,
                                                   std::function<void()> done = {});

}  // namespace dorvek
