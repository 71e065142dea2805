#pragma once

// The Revit Server connections the user has set up, kept in revit-servers.json
// in the per-user data folder: an indented JSON array of profiles. Six of the
// eight members have defaults, so a profile written with only a label and a
// host reads as a complete connection; defaults are not written back until
// the list is saved again.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/files/store_load.hpp"
#include "src/json/error.hpp"

namespace dorvek {

inline constexpr std::uint16_t kRevitServerHttpPort = 80;
inline constexpr std::uint16_t kRevitServerTcpPort = 808;  // the ModelService port
inline constexpr std::string_view kRevitServersName = "revit-servers.json";

struct RevitServerProfile {
  std::string label;
  std::string host;  // host name or IP address
  std::uint16_t http_port = kRevitServerHttpPort;
  std::uint16_t tcp_port = kRevitServerTcpPort;
  bool use_https = false;
  std::optional<std::uint32_t> year;  // release year of the server, when set
  std::string accelerator;            // empty: no Revit Server Accelerator
  std::string username;               // empty: the signed-in user's name is sent

  friend bool operator==(const RevitServerProfile&, const RevitServerProfile&) = default;
};

// The bytes of revit-servers.json; one bad profile fails the whole list.
json::JsonResult<std::vector<RevitServerProfile>> parse_revit_server_profiles(
    std::span<const std::uint8_t> bytes);

// The stored text: indented, every member written, "year": null when none.
json::JsonResult<std::string> write_revit_server_profiles_json(
    std::span<const RevitServerProfile> list);

// The local server 127.0.0.1 on the default ports, labelled in the current
// language, with `user_name`.
RevitServerProfile default_revit_server_profile(std::string user_name);

// The list in the data folder. A missing file, an empty list or a file that
// does not read give the one default profile; a file that does not read is
// first moved aside and reported in `damaged`, so the next save keeps it.
StoreLoad<std::vector<RevitServerProfile>> load_revit_server_profiles(
    const std::filesystem::path& data_dir, const std::string& user_name);

// Writes the list to the data folder through the safe writer.
std::expected<void, std::string> save_revit_server_profiles(
    std::span<const RevitServerProfile> list, const std::filesystem::path& data_dir);

}  // namespace dorvek
