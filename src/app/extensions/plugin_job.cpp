#include "src/app/extensions/plugin_job.hpp"

#include <mutex>
#include <system_error>
#include <thread>

#include <pthread.h>

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/mcp/rpc/argument_validation.hpp"
#include "src/plugins/plugin_install.hpp"
#include "src/plugins/plugin_runner.hpp"

namespace dorvek {

struct PluginJob::State {
  std::mutex mutex;
  std::optional<PluginResult> result;
  bool ended = false;
};

PluginJob::PluginJob(std::string label, bool is_install, std::shared_ptr<State> state)
    : label_(std::move(label)), is_install_(is_install), state_(std::move(state)) {}

// The worker holds the state and its copies only: a window closed while a
// command runs leaves it to finish alone.
PluginJob::~PluginJob() = default;

PluginResult plugin_command_result(PluginResult run, std::string_view title) {
  if (run && trim_unicode_whitespace(*run).empty())
    return std::string(title) + " \u2014 " + std::string(tr("Готово"));
  return run;
}

std::string plugin_status_line(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.size() < text.size() && line.ends_with('\r')) line.remove_suffix(1);
  return mcp::truncate_chars(line, 240);
}

std::expected<std::unique_ptr<PluginJob>, std::string> PluginJob::start(
    std::string label, bool is_install, std::function<PluginResult()> work,
    std::function<void()> wake) {
  auto state = std::make_shared<State>();
  try {
    std::thread([state, work = std::move(work), wake = std::move(wake)] {
      pthread_setname_np(pthread_self(), "dorvek-plugin");
      PluginResult result;
      try {
        result = work();
      } catch (const std::bad_alloc&) {
        result = std::unexpected(std::string(tr("Команда плагина прервана.")));
      }
      {
        const std::lock_guard lock(state->mutex);
        state->result = std::move(result);
        state->ended = true;
      }
      if (wake) wake();
    }).detach();
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
  return std::unique_ptr<PluginJob>(new PluginJob(std::move(label), is_install, std::move(state)));
}

std::expected<std::unique_ptr<PluginJob>, std::string> PluginJob::start_command(
    PluginCommandRequest request, std::function<void()> wake) {
  std::string label = tr_format("Выполнение {0}...", request.title);
  return start(
      std::move(label), false,
      [request = std::move(request)] {
        return plugin_command_result(
            run_plugin_command(request.plugins_dir, request.plugin_id, request.command_id,
                               request.url, request.instance),
            request.title);
      },
      std::move(wake));
}

std::expected<std::unique_ptr<PluginJob>, std::string> PluginJob::start_install(
    std::filesystem::path picked, std::filesystem::path plugins_dir, std::function<void()> wake) {
  // The success text is translated here, on the interface thread.
  std::string installed = std::string(tr("Установлен плагин {0}."));
  return start(
      std::string(tr("Установить плагин…")), true,
      [picked = std::move(picked), plugins_dir = std::move(plugins_dir),
       installed = std::move(installed)]() -> PluginResult {
        auto manifest = install_picked_plugin_package(picked, plugins_dir);
        if (!manifest) return std::unexpected(std::move(manifest.error()));
        const std::string_view name = manifest->name;
        return fill_placeholders(installed, &name, 1);
      },
      std::move(wake));
}

std::optional<PluginResult> PluginJob::poll() {
  const std::lock_guard lock(state_->mutex);
  if (!state_->ended) return std::nullopt;
  if (!state_->result) return std::unexpected(std::string(tr("Команда плагина прервана.")));
  return std::move(*state_->result);
}

}  // namespace dorvek
