#pragma once

// The administration REST operations the editor browses a Revit Server with:
// which service years a host runs, a folder's listing, a model's information
// and history, a new folder, a model's lock. Each builds its request path,
// makes one request and reads the JSON answer leniently: a missing or
// mistyped member takes its default, a malformed list item is skipped.
// Blocking: called only on the Revit Server window's job threads, never on
// the interface thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/revit_server/profiles.hpp"
#include "src/revit_server/server_transport.hpp"

namespace dorvek {

// One service year a host runs.
struct ServerProperties {
  std::string machine_name;
  std::vector<std::int32_t> server_roles;
  std::vector<std::string> servers;
  std::uint32_t year = 0;
  std::int32_t max_folder_path_length = 98;
  std::int32_t max_model_name_length = 40;
};

struct ServerFolderEntry {
  std::string name;
  std::int64_t size = 0;
  bool has_contents = false;
  std::int32_t lock_state = 0;
  std::optional<std::string> lock_context;
  friend bool operator==(const ServerFolderEntry&, const ServerFolderEntry&) = default;
};

struct ServerModelEntry {
  std::string name;
  std::int64_t model_size = 0;
  std::int64_t support_size = 0;
  std::int32_t product_version = 0;  // the listing's year when the server says none
  std::int32_t lock_state = 0;
  std::optional<std::string> lock_context;
  friend bool operator==(const ServerModelEntry&, const ServerModelEntry&) = default;
};

// One item of a folder listing's "Folders" or "Models" array; none when it
// has no text "Name". A model without a usable "ProductVersion" takes
// `default_version`, the listing service's year.
std::optional<ServerFolderEntry> parse_revit_server_folder(const json::JsonValue& item);
std::optional<ServerModelEntry> parse_revit_server_model(const json::JsonValue& item,
                                                         std::int32_t default_version);

struct FolderContents {
  std::string path;  // as asked for; empty for the root
  std::vector<ServerFolderEntry> folders;
  std::vector<ServerModelEntry> models;
  std::int64_t drive_free_space = -1;
  std::int64_t drive_space = -1;
  std::int32_t lock_state = 0;
  friend bool operator==(const FolderContents&, const FolderContents&) = default;
};

// The listing of `folder_path` from the text of a contents answer, with the
// leniency of the entry readers above; models without a version get `year`.
// The text is read as it goes, never held as a whole tree (a listing may
// name 100,000 models); the result is the one of folder_contents_of.
std::expected<FolderContents, std::string> read_folder_contents(std::string_view body,
                                                                std::uint32_t year,
                                                                std::string_view folder_path);
// The same listing from the answer already read as a value.
FolderContents folder_contents_of(const json::JsonValue& listing, std::uint32_t year,
                                  std::string_view folder_path);

struct ModelInfo {
  std::string path;
  std::string date_created;   // display form (format_server_date)
  std::string date_modified;  // display form
  std::string last_modified_by;
  std::string model_guid;
  std::int64_t model_size = 0;
  std::int64_t support_size = 0;
};

struct ModelHistoryEntry {
  std::int32_t version_number = 0;
  std::string date;  // display form
  std::string user;
  std::string comment;
  std::int64_t model_size = 0;
  std::int64_t support_size = 0;
};

// The service years a probe of `discover_services` tries, newest first.
inline constexpr std::uint32_t kNewestServerYear = 2027;
inline constexpr std::uint32_t kOldestServerYear = 2012;

// The operations, each bound to the profile it is given first; the group
// keeps no state of its own, and no connection outlives a request. Failures
// are translated texts.
struct RevitServerClient {
  // One request with an empty body: `method` "GET", "PUT", "DELETE" or
  // "POST"; `path` begins with "/" and is already percent-encoded;
  // `timeout_seconds` bounds the connection and each read and write. Any
  // status is a response.
  static std::expected<HttpResponse, std::string> request(const RevitServerProfile& profile,
                                                          std::string_view method,
                                                          std::string_view path,
                                                          std::uint64_t timeout_seconds);
  static std::expected<ServerProperties, std::string> server_properties(
      const RevitServerProfile& profile, std::uint32_t year);
  // The profile's own year alone, else every year from the newest down; a
  // host that cannot be resolved or reached ends the probe at once.
  static std::expected<std::vector<ServerProperties>, std::string> discover_services(
      const RevitServerProfile& profile);
  static std::expected<FolderContents, std::string> folder_contents(
      const RevitServerProfile& profile, std::uint32_t year, std::string_view folder_path);
  static std::expected<ModelInfo, std::string> model_info(const RevitServerProfile& profile,
                                                          std::uint32_t year,
                                                          std::string_view model_path);
  static std::expected<std::vector<ModelHistoryEntry>, std::string> model_history(
      const RevitServerProfile& profile, std::uint32_t year, std::string_view model_path);
  // A server that already has the folder answers 500, which counts as done.
  static std::expected<void, std::string> create_folder(const RevitServerProfile& profile,
                                                        std::uint32_t year,
                                                        std::string_view parent_path,
                                                        std::string_view name);
  static std::expected<void, std::string> set_lock(const RevitServerProfile& profile,
                                                   std::uint32_t year, std::string_view model_path,
                                                   bool lock);
};

// "/RevitServerAdminRESTService<year>/AdminRESTService.svc" (no year up to 2012).
std::string admin_base_path(std::uint32_t year);
// "Projects/2024 House" as "%7CProjects%7C2024%20House"; the root is "%7C".
std::string encode_server_path(std::string_view path);
// The two parts trimmed and stripped of separators at their ends, joined by "/".
std::string join_server_path(std::string_view parent, std::string_view child);
// "Открыт", "Заблокирован", … translated; "Неизвестно" for other states.
std::string lock_state_label(std::int32_t state);
// "1023 Б", "2 КБ", "5.0 МБ", "3.00 ГБ" translated; "—" below zero.
std::string format_byte_size(std::int64_t bytes);
// "/Date(1700000000000+0300)/" as "2023-11-14 22:13" (UTC); other texts trimmed.
std::string format_server_date(std::string_view text);

}  // namespace dorvek
