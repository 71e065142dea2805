#pragma once

// The manifest of a plug-in package, dorvek.plugin.json at the package root:
// the package and the commands it adds, each an executable inside the package
// started with fixed arguments. The reader checks the shape only (keys, JSON
// kinds, integer ranges, required members); the content rules (api_version 1,
// identifier forms, non-blank titles, 1 to 128 distinct commands, safe
// executable paths) belong to the plug-in installer, which reads through
// this first. The editor never writes a manifest.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "src/json/error.hpp"
#include "src/json/value.hpp"

namespace dorvek {

struct PluginCommand {
  std::string id;
  std::string title;
  std::string executable;  // relative to the manifest, forward slashes
  std::vector<std::string> args;

  // An object with args, executable, id and title (in that key order, as
  // every generic object keeps its keys).
  json::JsonValue to_json_value() const;

  friend bool operator==(const PluginCommand&, const PluginCommand&) = default;
};

struct PluginManifest {
  std::uint32_t api_version = 0;
  std::string id;
  std::string name;
  std::string version;
  std::string description;
  std::vector<PluginCommand> commands;

  // For the plug-in listings: api_version, commands, description, id, name,
  // version.
  json::JsonValue to_json_value() const;

  friend bool operator==(const PluginManifest&, const PluginManifest&) = default;
};

// The manifest's bytes as read from the file; a byte-order mark must have
// been removed by the caller (here it is "expected value at line 1 column 1").
json::JsonResult<PluginManifest> parse_plugin_manifest(std::span<const std::uint8_t> bytes);

}  // namespace dorvek
