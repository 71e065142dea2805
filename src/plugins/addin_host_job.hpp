#pragma once

// One job of the Revit add-in host: probing an application add-in for its
// ribbon buttons, or running one add-in command, on a worker thread of its
// own ("dorvek-addin") so the window keeps drawing while the host works for
// seconds or minutes. The worker owns copies of what it needs, sends exactly
// one event and then wakes the window. A window holds at most one such job:
// starting another drops the old one, whose worker runs to its end (with any
// host process it started) and whose event is lost.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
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

class AddinHostJob {
 public:
  // Asks the host for the ribbon of `addin` (its fields are copied). The
  // reason when no thread could be started.
  static std::expected<std::unique_ptr<AddinHostJob>, std::string> start_probe(
      const RevitAddin& addin, std::optional<std::string> mcp_url, std::function<void()> wake);
  // Runs one command in the host, with a window for its dialogs.
  static std::expected<std::unique_ptr<AddinHostJob>, std::string> start_command(
      std::string label, std::filesystem::path assembly, std::string class_name,
      std::optional<std::string> mcp_url, std::function<void()> wake);
  ~AddinHostJob();
  AddinHostJob(const AddinHostJob&) = delete;
  AddinHostJob& operator=(const AddinHostJob&) = delete;

  // Shown while the job runs: "OnStartup: <name>..." for a probe, the
  // translated "Выполнение {0}..." for a command.
  const std::string& busy_text() const { return busy_text_; }
  // The event once it arrived, handed out once; never blocks.
  std::optional<AddinHostEvent> poll();

 private:
  struct State;
  AddinHostJob(std::string busy_text, std::shared_ptr<State> state);
  static std::expected<std::unique_ptr<AddinHostJob>, std::string> start(
      std::string busy_text, std::function<AddinHostEvent()> work, std::function<void()> wake);
  std::string busy_text_;
  std::shared_ptr<State> state_;
};

}  // namespace dorvek
