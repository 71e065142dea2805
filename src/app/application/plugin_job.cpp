/*
 * Runs a plug-in command on a detached thread and lets the window collect its single result by
 * polling. Job and thread share one State: the thread stores the result under the mutex, marks the
 * end and then calls wake, and poll reads under the same mutex. Two helpers shape the text, one
 * for commands that print nothing and one for the status line.
 */
#include "src/app/application/plugin_job.hpp"

#include <pthread.h>

#include <mutex>
#include <system_error>
#include <thread>

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/mcp/rpc/argument_validation.hpp"
#include "src/plugins/plugin_runner.hpp"

namespace dorvek {

struct PluginJob::State {
  std::mutex mutex;
  std::optional<PluginResult> result;
  bool ended = false;
};

PluginJob::PluginJob(std::string label, std::shared_ptr<State> state)
    : label_(std::move(label)), state_(std::move(state)) {}

// The worker holds the state and its copies only: a window closed while a
// command runs leaves it to finish alone.
PluginJob::~PluginJob() = default;

// White space alone counts as no output: the title "Run" then yields "Run — Готово". Errors pass
// through unchanged.
PluginResult plugin_command_result(PluginResult run, std::string_view title) {
  if (run && trim_unicode_whitespace(*run).empty())
    return std::string(title) + " \u2014 " + std::string(tr("Готово"));
  return run;
}

// For "a\r\nb" the cut leaves "a\r" and the return is dropped as well; a text without a line break
// keeps its trailing return.
std::string plugin_status_line(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.size() < text.size() && line.ends_with('\r')) line.remove_suffix(1);
  return mcp::truncate_chars(line, 240);
}

std::expected<std::unique_ptr<PluginJob>, std::string> PluginJob::start_command(
    PluginCommandRequest request, std::function<void()> wake) {
  auto state = std::make_shared<State>();
  std::string label = tr_format("Выполнение {0}...", request.title);
  try {
    std::thread([state, request = std::move(request), wake = std::move(wake)] {
      // Linux allows 15 characters for a thread name; this one has 13.
      pthread_setname_np(pthread_self(), "dorvek-plugin");
      PluginResult result;
      try {
        result = plugin_command_result(
            run_plugin_command(request.plugins_dir, request.plugin_id, request.command_id,
                               request.url, request.instance),
            request.title);
      } catch (const std::bad_alloc&) {
        result = std::unexpected(std::string(tr("Команда плагина прервана.")));
      }
      {
        const std::lock_guard lock(state->mutex);
        state->result = std::move(result);
        state->ended = true;
      }
      // Called after the lock is released, so a poll it prompts need not wait for this thread.
      if (wake) wake();
    }).detach();
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
  return std::unique_ptr<PluginJob>(new PluginJob(std::move(label), std::move(state)));
}

std::optional<PluginResult> PluginJob::poll() {
  const std::lock_guard lock(state_->mutex);
  if (!state_->ended) return std::nullopt;
  if (!state_->result) return std::unexpected(std::string(tr("Команда плагина прервана.")));
  // Moves the result out, so the job is to be dropped after its first answer.
  return std::move(*state_->result);
}

}  // namespace dorvek
