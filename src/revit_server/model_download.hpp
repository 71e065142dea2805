#pragma once

// A model of a Revit Server as a local file. The administration service
// lists and describes models but does not deliver them: a download runs the
// editor's download bridge (a separate program that speaks to the server's
// model service on the profile's TCP port) and, where the bridge is missing
// or fails, Autodesk's RevitServerTool of a local Revit installation. The
// copy lands in the per-user cache, one folder per host and year with the
// server's folders mirrored below it. Blocking: runs on the Revit Server
// window's job thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "src/revit_server/profiles.hpp"

namespace dorvek {

struct DownloadResult {
  std::filesystem::path path;  // the local copy
  std::string method;          // "net.tcp" unless the bridge names another, or "RevitServerTool"
  std::uint64_t size = 0;      // bytes
  std::uint64_t streams = 0;   // as the bridge reports; 0 for the tool
};

// <data>/revit-server-cache/<host>_<year>/<server folders>/<model>. The
// host and the server path come from outside (the user, the server's
// listing), so neither may steer the path: the host keeps only letters,
// digits, "-" and "." (all else becomes "_"), and of the server path only
// plain names stay ("", ".", "..", names with ":" or control characters
// are dropped). A name without an extension gets ".rvt". None when nothing
// of the model path is left.
std::optional<std::filesystem::path> revit_server_cache_path(const std::filesystem::path& data_dir,
                                                             const RevitServerProfile& profile,
                                                             std::uint32_t year,
                                                             std::string_view model_path);

// DORVEK_RS_BRIDGE when it names a file, else "dorvek-rs-bridge.exe",
// "dorvek-rs-bridge" or "tools/dorvek-rs-bridge.exe" beside the editor.
std::optional<std::filesystem::path> find_rs_bridge();

// RevitServerTool.exe of the Revit of `year`, else of the newest installed
// from 2027 down to 2012; only ever found on Windows.
std::optional<std::filesystem::path> find_revit_server_tool(std::uint32_t year);

// The programs tried, in their order; the failure is a translated text.
std::expected<DownloadResult, std::string> download_revit_server_model(
    const std::filesystem::path& data_dir, const RevitServerProfile& profile, std::uint32_t year,
    std::string_view model_path);

// The pieces of a download, apart for the tests: the bridge's "RESULT "
// line read into a result or a failure text, given its exit and outputs.
struct BridgeOutcome {
  std::optional<DownloadResult> result;  // set on success
  std::string failure;                   // otherwise
};
BridgeOutcome read_bridge_outcome(bool exited_zero, bool target_exists, std::string_view out,
                                  std::string_view err, const std::filesystem::path& target);

}  // namespace dorvek
