#pragma once

// Revit add-ins run outside Revit, in the separate .NET host program
// dorvek-plugin-host.exe: "run-cmd" runs one external command of an add-in
// assembly, "probe-app" starts an application add-in's OnStartup and reports
// the ribbon buttons it made. The host prints one JSON object as a line of
// its standard output; this reads it. The host, the add-ins and the Revit
// assemblies they load exist only on Windows: elsewhere both calls refuse
// with a text that says so, and never look for a program beside the editor.
// A host named by DORVEK_PLUGIN_HOST is started on every system, so that a
// stand-in can answer for it.
// Blocking: called on the add-in manager's worker threads.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvek {

// One ribbon button an application add-in made.
struct AddinRibbonButton {
  std::string tab;
  std::string panel;
  std::string name;
  std::string text;
  std::filesystem::path assembly;
  std::string class_name;
  std::string tooltip;
  friend bool operator==(const AddinRibbonButton&, const AddinRibbonButton&) = default;
};

struct AddinRunResult {
  std::string result;  // "Succeeded", "Cancelled", … as the host says; "Failed" without
  std::string message;
  std::vector<std::string> dialogs;
  std::vector<std::string> transactions;
  std::string output;  // standard output, then standard error on a line of its own
  std::uint64_t affected = 0;
  double elapsed_ms = 0;
  std::uint64_t autodesk_dlls_loaded = 0;
  bool ok = false;
};

struct AddinProbeResult {
  std::vector<AddinRibbonButton> buttons;  // panels in order, their buttons in order
  std::string output;
};

// DORVEK_PLUGIN_HOST when it names a file, else dorvek-plugin-host.exe
// beside the editor or in its "tools" folder. Searched anew every call.
std::optional<std::filesystem::path> find_plugin_host();

// The refusal of a system without the host's platform.
std::string addin_host_unavailable_text();

std::expected<AddinRunResult, std::string> run_addin_command(
    const std::filesystem::path& assembly, std::string_view class_name,
    const std::optional<std::string>& mcp_url, bool headless);

std::expected<AddinProbeResult, std::string> probe_addin_application(
    const std::filesystem::path& assembly, std::string_view class_name,
    const std::optional<std::string>& mcp_url);

// The readers of the host's outputs, apart for the tests: the last line of
// standard output that begins with "{" (after blanks) is the reply; a run
// reply that parses is a result whatever it says, a probe reply only when it
// is "ok" or names at least one button.
std::expected<AddinRunResult, std::string> read_addin_run_reply(std::string_view out,
                                                                std::string_view err);
std::expected<AddinProbeResult, std::string> read_addin_probe_reply(
    std::string_view out, std::string_view err, const std::filesystem::path& probed_assembly);

}  // namespace dorvek
