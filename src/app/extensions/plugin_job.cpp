/*
 * Wraps plug-in commands and package installations as closures for a worker thread, each answering
 * with one text or one refusal. The two work builders own copies of their inputs, so the closures
 * need nothing of the window while they run. start_plugin_job hands such a closure to the job
 * board together with the callback that takes the result, and plugin_status_line cuts a long text
 * down to one short line.
 */
#include "src/app/extensions/plugin_job.hpp"

#include <exception>
#include <utility>

#include "src/app/jobs/start_job.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/mcp/rpc/argument_validation.hpp"
#include "src/plugins/plugin_install.hpp"
#include "src/plugins/plugin_runner.hpp"

namespace dorvek {

PluginResult plugin_command_result(PluginResult run, std::string_view title) {
  // Only a blank success is replaced: with the title "Export" it becomes "Export — Готово". A
  // refusal passes through unchanged, even when its text is empty.
  if (run && trim_unicode_whitespace(*run).empty())
    return std::string(title) + " \u2014 " + std::string(tr("Готово"));
  return run;
}

std::string plugin_status_line(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  // The sizes differ only when a line feed was found, so "ab\r\ncd" gives "ab", while a lone
  // "ab\r" keeps its carriage return.
  if (line.size() < text.size() && line.ends_with('\r')) line.remove_suffix(1);
  return mcp::truncate_chars(line, 240);
}

JobHandle start_plugin_job(JobBoard& board, std::string label, std::function<void()> wake,
                           std::function<PluginResult()> work,
                           std::move_only_function<void(PluginResult)> collect) {
  // The worker holds its copies only: a window closed while a command runs
  // leaves it to finish alone. A command that throws answers the refusal.
  return start_job(
      board,
      JobOptions(std::move(label), std::move(wake))
          .thread_named("dorvek-plugin")
          .refused_as(std::string(tr("Команда плагина прервана."))),
      [work = std::move(work)](JobControl&) -> PluginResult { return work(); }, std::move(collect));
}

std::function<PluginResult()> plugin_command_work(PluginCommandRequest request) {
  return [request = std::move(request)] {
    return plugin_command_result(
        run_plugin_command(request.plugins_dir, request.plugin_id, request.command_id, request.url,
                           request.instance),
        request.title);
  };
}

std::function<PluginResult()> plugin_install_work(std::filesystem::path picked,
                                                  std::filesystem::path plugins_dir) {
  std::string installed = std::string(tr("Установлен плагин {0}."));
  return [picked = std::move(picked), plugins_dir = std::move(plugins_dir),
          installed = std::move(installed)]() -> PluginResult {
    auto manifest = install_picked_plugin_package(picked, plugins_dir);
    if (!manifest) return std::unexpected(std::move(manifest.error()));
    // The view points into manifest, which stays alive until the text is built.
    const std::string_view name = manifest->name;
    return fill_placeholders(installed, &name, 1);
  };
}

}  // namespace dorvek
