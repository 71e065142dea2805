#pragma once

// Finding the Revit add-ins installed on the machine: the editor's own add-in
// folder, Autodesk's per-user and machine-wide add-in folders of each Revit
// release (".addin" manifests) and Autodesk's application-plug-in folders
// (".bundle" packages). Every operation takes the folders as an argument so
// that it can be pointed at any folder; the defaults name Autodesk's folders
// only on Windows, so elsewhere they search the editor's own folder alone and
// never look up a Windows path. Discovery never fails: a folder that cannot
// be listed is skipped, and a manifest that cannot be read or is not sound
// XML is reported as a per-file error beside the add-ins that were found.
// Synchronous; shares no state.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/plugins/addin_host.hpp"

namespace dorvek {

// One folder searched for add-ins; it need not exist.
struct AddinFolder {
  std::string label;                  // shown as the source of every add-in found in it
  std::optional<std::uint32_t> year;  // absent for the editor's own folder and bundle folders
  std::filesystem::path path;
};

struct RevitAddin {
  std::string name;
  std::string text;  // button text
  std::string description;
  std::filesystem::path assembly;
  std::string full_class_name;
  std::string addin_id;
  std::string vendor_id;
  std::string source;  // label of the folder the manifest was read under
  std::filesystem::path manifest;
  std::optional<std::uint32_t> year;
  bool is_application = false;  // its ribbon buttons can be probed, rather than a command
  bool assembly_exists = false;
  std::vector<AddinRibbonButton> ribbon_buttons;  // filled by probing; empty after discovery
};

// A manifest or package that was skipped, and why.
struct AddinFileError {
  std::filesystem::path path;
  std::string message;
};

struct AddinScan {
  std::vector<RevitAddin> addins;  // de-duplicated and sorted
  std::vector<AddinFileError> errors;
};

// Whether two entries are the same add-in across rescans: the same manifest
// (as text, else component by component, so "a//b" is "a/b") and the same
// class, byte for byte. Its display name may change without making it
// another add-in.
bool path_and_name_eq(const RevitAddin& a, const RevitAddin& b);

// Release years Autodesk's folders are searched for, newest first.
std::span<const std::uint32_t> revit_release_years();

// The editor's own add-in folder, then on Windows Autodesk's folders from
// APPDATA, PROGRAMDATA and ProgramFiles.
std::vector<AddinFolder> list_addin_folders();

AddinScan scan_revit_addins(std::span<const AddinFolder> folders);
AddinScan scan_revit_addins();

// A change stamp of the folders' .addin and .bundle entries (names, sizes,
// modification seconds, the size of each bundle's PackageContents.xml). It
// reads no file content, so the folders can be watched cheaply.
std::uint64_t addin_folders_stamp(std::span<const AddinFolder> folders);
std::uint64_t addin_folders_stamp();

// The release years whose Revit.exe exists in "<root>\Revit <year>\", newest
// first. The default root is Autodesk's folder in Program Files, on Windows
// only; elsewhere the default gives no year.
std::vector<std::uint32_t> installed_revit_years(const std::filesystem::path& autodesk_root);
std::vector<std::uint32_t> installed_revit_years();

// The readers of one manifest and one package, apart for the import and the
// tests. A manifest that cannot be read, is larger than a manifest can
// sensibly be, or is not well-formed XML fails with the reason.
std::expected<std::vector<RevitAddin>, std::string> parse_addin_xml(
    std::string_view bytes, const std::filesystem::path& manifest, std::string_view source,
    std::optional<std::uint32_t> year);
std::expected<std::vector<RevitAddin>, std::string> parse_addin_manifest(
    const std::filesystem::path& manifest, std::string_view source,
    std::optional<std::uint32_t> year);
// The add-ins of the package's newest .addin module; errors of its files are
// added to `errors`.
std::vector<RevitAddin> parse_bundle_package(const std::filesystem::path& bundle,
                                             std::string_view source,
                                             std::vector<AddinFileError>& errors);

}  // namespace dorvek
