// The search for the object.json that places a cloud file: from the cloud's
// own folder up to the root, the nearest file that yields a placement wins.

#include <fstream>
#include <sstream>
#include <system_error>

#include "src/json/document.hpp"
#include "src/json/value.hpp"
#include "src/point_cloud/cloud_object_json.hpp"

namespace dorvek {

namespace {

namespace fs = std::filesystem;
using json::JsonValue;

// An object.json is a few hundred bytes; a larger file is not read.
constexpr std::uintmax_t kObjectJsonLimit = 1u << 20;

std::optional<JsonValue> read_object_json(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec || size > kObjectJsonLimit) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  auto root = json::parse_json_text(text.str());
  if (!root || !root->as_object()) return std::nullopt;
  return std::move(*root);
}

const JsonValue* member(const JsonValue* v, std::string_view key) {
  return v && v->as_object() ? v->find(key) : nullptr;
}

struct CloudPath {
  fs::path path;
  std::optional<fs::path> canonical;
};

// Surveys are written on Windows as often as not: a backslash in a
// declaration is a separator here too.
bool declares(const fs::path& folder, const JsonValue* declared, const CloudPath& cloud) {
  const std::string* text = declared ? declared->as_string() : nullptr;
  if (!text || text->empty()) return false;
  std::string portable = *text;
  for (char& c : portable)
    if (c == '\\') c = '/';
  const fs::path joined = folder / fs::path(portable);
  if (joined == cloud.path) return true;
  if (!cloud.canonical) return false;
  std::error_code ec;
  const fs::path canonical = fs::canonical(joined, ec);
  return !ec && canonical == *cloud.canonical;
}

std::optional<CloudTransform> reference_block(const JsonValue& root) {
  const JsonValue* block = member(member(&root, "reference_model"), "transform_from_scan");
  return block ? parse_transform_from_scan(*block) : std::nullopt;
}

// The placement one folder's object.json gives the cloud, if any.
std::optional<CloudTransform> placement_in(const JsonValue& root, const fs::path& folder,
                                           const CloudPath& cloud, int level) {
  const JsonValue* revit_cloud = member(&root, "revit_cloud");
  const bool linked = declares(folder, member(revit_cloud, "path"), cloud);
  bool listed = false;
  if (const JsonValue* sources = root.find("sources"))
    if (const json::JsonArray* list = sources->as_array())
      for (const JsonValue& entry : *list)
        if (declares(folder, &entry, cloud)) {
          listed = true;
          break;
        }
  if (linked) {
    const JsonValue* with = member(revit_cloud, "linked_with_transform");
    if (!with) return CloudTransform{};
    const bool* flag = with->as_bool();
    if (!flag) return std::nullopt;
    if (!*flag) return CloudTransform{};
    const JsonValue* block = root.find("transform");
    return block ? parse_transform_from_scan(*block) : std::nullopt;
  }
  if (listed) {
    if (auto t = parse_cloud_transform(root)) return t;
    return reference_block(root);
  }
  // A file that does not name the cloud speaks for its own folder and the
  // one below it, never for clouds deeper down.
  if (level >= 2) return std::nullopt;
  if (auto t = reference_block(root)) return t;
  return parse_cloud_transform(root);
}

}  // namespace

std::optional<CloudObjectPlacement> find_cloud_placement(const fs::path& cloud_path) {
  std::error_code ec;
  CloudPath cloud{fs::absolute(cloud_path, ec), std::nullopt};
  if (ec) cloud.path = cloud_path;
  if (fs::path canonical = fs::canonical(cloud.path, ec); !ec) cloud.canonical = canonical;
  fs::path folder = cloud.path.parent_path();
  for (int level = 0; !folder.empty(); ++level) {
    if (std::optional<JsonValue> root = read_object_json(folder / "object.json")) {
      if (std::optional<CloudTransform> t = placement_in(*root, folder, cloud, level))
        return CloudObjectPlacement{*t, cloud_object_title(*root)};
    }
    if (folder == folder.parent_path()) break;
    folder = folder.parent_path();
  }
  return std::nullopt;
}

}  // namespace dorvek
