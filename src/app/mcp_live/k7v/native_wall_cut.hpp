#pragma once

// A rectangular opening cut by Revit 2023 itself, in a working copy of the
// project: the host wall is tagged in a temporary copy, Revit opens it over
// the bridge, finds the tagged wall, cuts the void, saves and writes a
// detached compact copy, and the scratch tags are taken out of that copy's
// records again. The user's file and the given bytes are never touched; the
// temporary folder holds a whole copy of the project, so it is private to the
// user (mode 0700) and removed on every way out.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/app/mcp_live/k7v/k7v_client.hpp"

namespace dorvek {

// Lengths in metres, plan coordinates of the project.
struct NativeCutRequest {
  std::int64_t wall_id = 0;
  double centre_x = 0;
  double centre_y = 0;
  double width = 0;
  double height = 0;
  double bottom = 0;  // absolute elevation of the opening's bottom
};

struct NativeCutResult {
  std::vector<std::uint8_t> bytes;  // the compact copy, scratch tags removed
  std::int64_t opening_id = 0;
};

inline constexpr std::string_view kWallCutFolderPrefix = "dorvek-wall-cut-";

// `temp_root` is where the marker folder is made (the system's temporary
// folder when empty). Bridge calls share `control`; a cancel or the deadline
// still lets the documents opened in Revit be closed.
std::expected<NativeCutResult, std::string> cut_native_opening_via_k7v(
    std::span<const std::uint8_t> source, const NativeCutRequest& request,
    const K7vCallControl& control = {}, const std::filesystem::path& temp_root = {});

struct WorkingCopyCut {
  std::int64_t opening_id = 0;
  // The name under which Revit shows the wall's Comments; none with a stale tag.
  std::optional<std::string> comment_parameter;
};

std::expected<WorkingCopyCut, std::string> run_cut_in_working_copy(
    const std::filesystem::path& working_copy, const NativeCutRequest& request,
    const std::string& scratch_tag, bool stale, const std::string& host_key,
    const std::string& opening_key, const K7vCallControl& control = {});

std::expected<std::optional<std::string>, std::string> read_source_comment_via_k7v(
    const std::filesystem::path& source_copy, std::int64_t wall_id,
    const std::string& comment_parameter, const K7vCallControl& control = {});

}  // namespace dorvek
