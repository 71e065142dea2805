#pragma once

// One job of the Revit add-in host: probing an application add-in for its
// ribbon buttons, or running one add-in command. The window runs the work on
// a worker thread of its own ("dorvek-addin") so that it keeps drawing while
// the host works for seconds or minutes; the work owns copies of what it
// needs and gives exactly one event. A window holds at most one such job:
// starting another drops the old one, whose worker runs to its end (with any
// host process it started) and whose event is lost.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "src/plugins/addin_host.hpp"

namespace dorvek {

struct RevitAddin;

struct AddinProbeEvent {
  std::filesystem::path manifest;
  std::string class_name;
  std::expected<AddinProbeResult, std::string> outcome;
};

struct AddinCommandEvent {
  std::string label;
  std::expected<AddinRunResult, std::string> outcome;
};

using AddinHostEvent = std::variant<AddinProbeEvent, AddinCommandEvent>;

// What one job shows while it runs ("OnStartup: <name>..." for a probe, the
// translated "Выполнение {0}..." for a command) and what its worker runs.
// A failure the host could not report (out of memory) is the event's
// refusal, so that the job always answers.
struct AddinHostWork {
  std::string busy_text;
  std::function<AddinHostEvent()> run;
};

// Asks the host for the ribbon of `addin` (its fields are copied).
AddinHostWork addin_probe_work(const RevitAddin& addin, std::optional<std::string> mcp_url);
// Runs one command in the host, with a window for its dialogs.
AddinHostWork addin_command_work(std::string label, std::filesystem::path assembly,
                                 std::string class_name, std::optional<std::string> mcp_url);

}  // namespace dorvek
