#pragma once

// The Revit add-in manager's work on the add-in folders, besides reading
// them (addin_discovery.hpp): taking the ribbon buttons that probes found
// over a rescan, importing an .addin manifest with its assemblies into the
// editor's own add-in folder, preparing the per-user Autodesk add-in
// folders for add-in installers, and writing the two PowerShell scripts that
// register and remove imitation Revit installations in the machine registry
// (the editor never runs them). Autodesk's folders and the registry exist
// only on Windows: elsewhere only the editor's own folder is prepared and no
// program is started. Synchronous, on the interface thread: these are small
// copies and folder creations the user asked for with a button.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "src/plugins/addin_discovery.hpp"

namespace dorvek {

// The ribbon buttons probes found, by (manifest, full class name): what a
// rescan of the folders must not lose.
using AddinStates =
    std::map<std::pair<std::filesystem::path, std::string>, std::vector<AddinRibbonButton>>;

// Adds the buttons of every add-in that has some; a later add-in with the
// same key replaces the earlier entry.
void collect_addin_states(std::span<const RevitAddin> addins, AddinStates& states);
// Gives every add-in of a new list the buttons kept for its key.
void restore_addin_states(std::span<RevitAddin> addins, const AddinStates& states);

// Copies the manifest into `editor_addins` (created when missing) under its
// own file name, together with the assemblies it names that lie in the
// manifest's folder: a sub-folder holding one is copied whole with
// copy_dir_recursive (a link out of it refuses the import), a file beside the
// manifest alone. Assemblies elsewhere on the disk are left where they are;
// a manifest that does not read is still copied. Returns the copy's path.
std::expected<std::filesystem::path, std::string> import_addin_file(
    const std::filesystem::path& manifest, const std::filesystem::path& editor_addins);

struct AutodeskFolderReport {
  std::vector<std::filesystem::path> created;  // in the order tried
  std::vector<std::uint32_t> installed_years;
  std::vector<std::uint32_t> hkcu_years;  // marked in the user's registry
  std::vector<std::string> errors;        // "folder: reason", one per folder not made
  std::size_t existed = 0;
};

// The folders that make add-in installers find a place to install to:
// `editor_addins`, then, with an APPDATA folder, its Autodesk add-in folders
// of 2027 down to 2019 and its ApplicationPlugins. The years 2024 to 2026
// that are not installed are marked in the user's registry (Windows only).
AutodeskFolderReport prepare_autodesk_addin_folders(
    const std::filesystem::path& editor_addins, const std::optional<std::filesystem::path>& appdata,
    std::vector<std::uint32_t> installed_years);
// The same with this machine's APPDATA (Windows only) and installed years.
AutodeskFolderReport prepare_autodesk_addin_folders(const std::filesystem::path& editor_addins);

struct VirtualRevitScripts {
  std::filesystem::path register_script;
  std::filesystem::path unregister_script;
};
// Writes register_virtual_revit.ps1 and unregister_virtual_revit.ps1 (UTF-8,
// no byte-order mark) into "<data_dir>/installer-hooks", replacing earlier
// ones. The register script skips every year whose real Revit is installed;
// the unregister script deletes only keys marked DorvekVirtual=1.
std::expected<VirtualRevitScripts, std::string> write_virtual_revit_scripts(
    const std::filesystem::path& data_dir);

// The two scripts' texts, apart for the tests.
std::string virtual_revit_register_script();
std::string virtual_revit_unregister_script();

}  // namespace dorvek
