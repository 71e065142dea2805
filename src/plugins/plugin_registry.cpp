/*
 * Turns the folders directly under the plugins folder into a sorted list of manifests and a sorted
 * list of error texts. The scan hands each folder to the same reader that serves a lookup by name,
 * so both apply the same rules. A bad package adds one text and the walk goes on, while a plugins
 * folder that cannot be opened ends the scan.
 */
#include "src/plugins/plugin_registry.hpp"

#include <algorithm>
#include <system_error>
#include <tuple>

#include "src/i18n/app_data_dir.hpp"
#include "src/plugins/manifest_reader.hpp"
#include "src/plugins/plugin_paths.hpp"

namespace dorvek {

namespace fs = std::filesystem;
using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

// Both keys are written even when their lists are empty, and the lists keep the scan's order.
JsonValue PluginScan::to_json_value() const {
  JsonArray plugin_values;
  for (const PluginManifest& plugin : plugins) plugin_values.push_back(plugin.to_json_value());
  JsonArray error_values;
  for (const std::string& text : errors) error_values.push_back(JsonValue(text));
  JsonObject out;
  out.insert("errors", JsonValue(std::move(error_values)));
  out.insert("plugins", JsonValue(std::move(plugin_values)));
  return JsonValue(std::move(out));
}

fs::path plugins_directory() { return app_data_dir() / "Plugins"; }

std::expected<PluginManifest, std::string> read_installed_plugin(const fs::path& plugins_dir,
                                                                 std::string_view folder_name) {
  // Checked before the name is joined to the path: "../acme" would otherwise lead out of the
  // plugins folder.
  if (auto valid = validate_plugin_id(folder_name); !valid) return std::unexpected(valid.error());
  auto manifest = read_plugin_manifest(plugins_dir / fs::path(std::string(folder_name)));
  if (!manifest) return manifest;
  // Since folder names are unique, this also keeps two packages in one scan from sharing an id.
  if (manifest->id != folder_name) {
    return std::unexpected("Имя папки должно совпадать с id в " +
                           std::string(kPluginManifestFileName) + ": " + manifest->id + ".");
  }
  return manifest;
}

PluginScan scan_installed_plugins(const fs::path& plugins_dir) {
  PluginScan scan;
  std::error_code error;
  // The link itself is looked at, so a dangling link is not taken for a missing folder and goes on
  // to the check below.
  if (fs::symlink_status(plugins_dir, error).type() == fs::file_type::not_found) return scan;
  if (auto folder = inspect_path_no_follow(plugins_dir); !folder) {
    scan.errors.push_back(folder.error());
    return scan;
  }
  fs::directory_iterator entries(plugins_dir, error);
  if (error) {
    scan.errors.push_back(error.message());
    return scan;
  }
  // A failed increment sets the error and leaves the end iterator, so the loop stops without
  // throwing.
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    const fs::path entry = entries->path();
    const std::string name = path_display(entry.filename());
    if (name.starts_with(".")) continue;
    auto attributes = inspect_path_no_follow(entry);
    if (!attributes) {
      scan.errors.push_back(attributes.error());
    } else if (attributes->kind == PathKind::directory) {
      auto manifest = read_installed_plugin(plugins_dir, name);
      if (manifest) {
        scan.plugins.push_back(std::move(*manifest));
      } else {
        scan.errors.push_back(name + ": " + manifest.error());
      }
    }
  }
  // An entry the listing could not step past ends the walk with its reason.
  if (error) scan.errors.push_back(error.message());
  // Ids are unique here, so the result does not depend on directory order.
  std::ranges::sort(scan.plugins, [](const PluginManifest& a, const PluginManifest& b) {
    return std::tie(a.name, a.id) < std::tie(b.name, b.id);
  });
  std::ranges::sort(scan.errors);
  return scan;
}

PluginScan scan_installed_plugins() { return scan_installed_plugins(plugins_directory()); }

}  // namespace dorvek
