#pragma once

// Installing a built plug-in package for the current user: the package is
// copied into a hidden staging folder inside the plugins folder, read again
// whole there, and made visible under its id in one rename. An installed id
// is never replaced.

#include <expected>
#include <filesystem>
#include <string>

#include "src/plugins/manifest.hpp"

namespace dorvek {

// Copies the tree under `source` into the existing, empty `target`; a link
// anywhere inside refuses the copy, so a package cannot bring in files
// from outside itself.
std::expected<void, std::string> copy_plugin_package(const std::filesystem::path& source,
                                                     const std::filesystem::path& target);

// Installs the package whose dorvek.plugin.json is `manifest_path` into
// `plugins_dir` (created when missing) and returns its manifest; on failure
// nothing new is visible there.
std::expected<PluginManifest, std::string> install_plugin_package(
    const std::filesystem::path& manifest_path, const std::filesystem::path& plugins_dir);
std::expected<PluginManifest, std::string> install_plugin_package(
    const std::filesystem::path& manifest_path);

// What the window's "Установить плагин…" picked: a package folder stands for
// the dorvek.plugin.json inside it, anything else is taken as the manifest.
// Then installs as `install_plugin_package`.
std::expected<PluginManifest, std::string> install_picked_plugin_package(
    const std::filesystem::path& picked, const std::filesystem::path& plugins_dir);

}  // namespace dorvek
