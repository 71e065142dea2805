#pragma once

// Reads a plug-in package folder and accepts it only whole: the manifest's
// shape and content rules, and every command's executable present inside
// the folder. Nothing is written.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "src/plugins/manifest.hpp"

namespace dorvek {

inline constexpr std::string_view kPluginManifestFileName = "dorvek.plugin.json";
// A manifest is a few kilobytes; the bound keeps a huge or growing file
// from being read.
inline constexpr std::uintmax_t kMaxPluginManifestBytes = 262144;

// The package's manifest, or the first rule it breaks as a message for the
// user (untranslated, shown as it is).
std::expected<PluginManifest, std::string> read_plugin_manifest(
    const std::filesystem::path& package_folder);

}  // namespace dorvek
