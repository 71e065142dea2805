/*
 * Maps the list of connections to and from JSON and keeps it in the data folder. One record
 * description serves both directions, so reading and writing cannot differ in names or order.
 * Loading fills an empty list with the local server, and saving turns the list into text before
 * the store file is touched.
 */
#include "src/revit_server/profiles.hpp"

#include <utility>

#include "src/files/store_file.hpp"
#include "src/i18n/tr.hpp"
#include "src/json/document.hpp"

namespace dorvek {

// The order here is both the order written and the position in the array form, so moving a field
// changes what stored arrays mean. The label and the host have no default and must be present.
constexpr auto json_record(json::Tag<RevitServerProfile>) {
  using json::field;
  using P = RevitServerProfile;
  return json::record("RevitServerProfile",  //
                      field("label", &P::label), field("host", &P::host),
                      field("http_port", &P::http_port).or_value(kRevitServerHttpPort),
                      field("tcp_port", &P::tcp_port).or_value(kRevitServerTcpPort),
                      field("use_https", &P::use_https).or_value(false),
                      // A default rather than a plain optional, so that an
                      // array form ending before it still reads.
                      field("year", &P::year).or_default(),
                      field("accelerator", &P::accelerator).or_default(),
                      field("username", &P::username).or_default());
}

json::JsonResult<std::vector<RevitServerProfile>> parse_revit_server_profiles(
    std::span<const std::uint8_t> bytes) {
  return json::parse<std::vector<RevitServerProfile>>(bytes);
}

json::JsonResult<std::string> write_revit_server_profiles_json(
    std::span<const RevitServerProfile> list) {
  return json::to_json(std::vector<RevitServerProfile>(list.begin(), list.end()),
                       json::JsonLayout::Indented);
}

RevitServerProfile default_revit_server_profile(std::string user_name) {
  RevitServerProfile profile;
  profile.label = std::string(tr("Локальный Revit Server"));
  profile.host = "127.0.0.1";
  profile.username = std::move(user_name);
  return profile;
}

StoreLoad<std::vector<RevitServerProfile>> load_revit_server_profiles(
    const std::filesystem::path& data_dir, const std::string& user_name) {
  auto loaded = load_store_file<std::vector<RevitServerProfile>>(data_dir / kRevitServersName);
  // Only the value is filled in; `damaged` stays as the loader set it, so the caller can still
  // report it.
  if (loaded.value.empty()) loaded.value.push_back(default_revit_server_profile(user_name));
  return loaded;
}

std::expected<void, std::string> save_revit_server_profiles(
    std::span<const RevitServerProfile> list, const std::filesystem::path& data_dir) {
  auto text = write_revit_server_profiles_json(list);
  // A list that cannot be written as JSON leaves the stored file as it was.
  if (!text) return std::unexpected(text.error().display());
  return save_store_file<std::vector<RevitServerProfile>>(data_dir / kRevitServersName, *text);
}

}  // namespace dorvek
