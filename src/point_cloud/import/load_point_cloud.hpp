#pragma once

// The one entry through which a point-cloud file becomes a `PointCloud` (the
// window runs it as a background job).

#include <cstdint>
#include <expected>
#include <filesystem>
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

}  // namespace dorvek
