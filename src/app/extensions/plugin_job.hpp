#pragma once

// The one plug-in job of a window: a plug-in command (or an installation)
// running as a job of the window's board on a thread of its own
// ("dorvek-plugin"), which sends exactly one text back (the command's
// message, or why it failed) and wakes the window. While it runs the
// plug-in buttons are greyed and further requests are dropped.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "src/app/jobs/job_board.hpp"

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

// Starts `work` on `board`, named `label` (the status line while it runs);
// `collect` takes its one result in the board's poll. A work that throws
// gives "Команда плагина прервана.". The handle's start error says why no
// thread could be started.
JobHandle start_plugin_job(JobBoard& board, std::string label, std::function<void()> wake,
                           std::function<PluginResult()> work,
                           std::move_only_function<void(PluginResult)> collect);

// The work of a command: the runner's answer as `plugin_command_result`
// makes it.
std::function<PluginResult()> plugin_command_work(PluginCommandRequest request);
// The work of an installation of the picked package folder or
// dorvek.plugin.json into `plugins_dir`: "Установлен плагин {0}." (translated
// here, on the interface thread) or the refusal.
std::function<PluginResult()> plugin_install_work(std::filesystem::path picked,
                                                  std::filesystem::path plugins_dir);

// What the worker makes of the runner's answer: an empty or blank message
// becomes "<title> — Готово".
PluginResult plugin_command_result(PluginResult run, std::string_view title);

// The status line's part of a result: its first line (a carriage return
// before the line feed dropped), at most 240 characters.
std::string plugin_status_line(std::string_view text);

}  // namespace dorvek
