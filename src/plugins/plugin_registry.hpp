#pragma once

// The installed plug-in packages of the current user: one folder per
// package under the per-user plugins folder, named by the package id. The
// list the window, the command line and MCP agents see.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "src/json/value.hpp"
#include "src/plugins/manifest.hpp"

namespace dorvek {

struct PluginScan {
  std::vector<PluginManifest> plugins;  // by name, then id, byte order
  std::vector<std::string> errors;      // one per package that did not read, byte order

  // {"errors": [...], "plugins": [manifests]}.
  json::JsonValue to_json_value() const;
};

// The per-user data folder joined with "Plugins"; not created here.
std::filesystem::path plugins_directory();

// The package installed in `folder_name` under `plugins_dir`: a valid id,
// a valid package, and the manifest's id equal to the folder's name.
std::expected<PluginManifest, std::string> read_installed_plugin(
    const std::filesystem::path& plugins_dir, std::string_view folder_name);

// Never fails as a whole: a missing plugins folder is an empty scan, every
// problem is an error text. Folders starting with "." (installation
// staging) and loose files are skipped; links are refused, not followed.
PluginScan scan_installed_plugins(const std::filesystem::path& plugins_dir);
PluginScan scan_installed_plugins();

}  // namespace dorvek
