#pragma once

// The one plug-in job of a window: a plug-in command running on a worker
// thread of its own ("dorvek-plugin"), which sends exactly one text back
// (the command's message, or why it failed) and wakes the window. While it
// runs the plug-in buttons are greyed and further requests are dropped.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace dorvek {

using PluginResult = std::expected<std::string, std::string>;

// What the worker runs and whom it answers.
struct PluginCommandRequest {
  std::filesystem::path plugins_dir;
  std::string plugin_id;
  std::string command_id;
  std::string title;  // as the manifest gives it
  std::string url;    // the window's MCP endpoint
  std::string instance;
};

class PluginJob {
 public:
  // Starts the command on a new thread; `wake` runs there once the result
  // is ready. The reason when no thread could be started.
  [[nodiscard]] static std::expected<std::unique_ptr<PluginJob>, std::string> start_command(
      PluginCommandRequest request, std::function<void()> wake);
  // Installs the picked package folder or dorvek.plugin.json into
  // `plugins_dir` on the same kind of thread; the result is
  // "Установлен плагин {0}." or the refusal.
  [[nodiscard]] static std::expected<std::unique_ptr<PluginJob>, std::string> start_install(
      std::filesystem::path picked, std::filesystem::path plugins_dir, std::function<void()> wake);
  ~PluginJob();
  PluginJob(const PluginJob&) = delete;
  PluginJob& operator=(const PluginJob&) = delete;

  const std::string& label() const { return label_; }
  // An installation: once it succeeded the plug-in list is read again.
  bool is_install() const { return is_install_; }
  // The result once it arrived; never blocks. A worker that ended without
  // one gives "Команда плагина прервана.".
  std::optional<PluginResult> poll();

 private:
  struct State;
  PluginJob(std::string label, bool is_install, std::shared_ptr<State> state);
  // Runs `work` on a new "dorvek-plugin" thread.
  [[nodiscard]] static std::expected<std::unique_ptr<PluginJob>, std::string> start(
      std::string label, bool is_install, std::function<PluginResult()> work,
      std::function<void()> wake);
  std::string label_;
  bool is_install_ = false;
  std::shared_ptr<State> state_;
};

// What the worker makes of the runner's answer: an empty or blank message
// becomes "<title> — Готово".
PluginResult plugin_command_result(PluginResult run, std::string_view title);

// The status line's part of a result: its first line (a carriage return
// before the line feed dropped), at most 240 characters.
std::string plugin_status_line(std::string_view text);

}  // namespace dorvek
