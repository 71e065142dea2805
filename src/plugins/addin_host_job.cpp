#include "src/plugins/addin_host_job.hpp"

#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include <pthread.h>

#include "src/i18n/tr.hpp"
#include "src/plugins/addin_discovery.hpp"

namespace dorvek {

struct AddinHostJob::State {
  std::mutex mutex;
  std::optional<AddinHostEvent> event;
};

AddinHostJob::AddinHostJob(std::string busy_text, std::shared_ptr<State> state)
    : busy_text_(std::move(busy_text)), state_(std::move(state)) {}

// The worker holds the state and its copies only: a dropped job leaves it to
// finish alone.
AddinHostJob::~AddinHostJob() = default;

std::optional<AddinHostEvent> AddinHostJob::poll() {
  const std::lock_guard lock(state_->mutex);
  return std::exchange(state_->event, std::nullopt);
}

std::expected<std::unique_ptr<AddinHostJob>, std::string> AddinHostJob::start(
    std::string busy_text, std::function<AddinHostEvent()> work, std::function<void()> wake) {
  auto state = std::make_shared<State>();
  try {
    std::thread([state, work = std::move(work), wake = std::move(wake)] {
      pthread_setname_np(pthread_self(), "dorvek-addin");
      AddinHostEvent event = work();
      {
        const std::lock_guard lock(state->mutex);
        state->event = std::move(event);
      }
      if (wake) wake();
    }).detach();
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
  return std::unique_ptr<AddinHostJob>(new AddinHostJob(std::move(busy_text), std::move(state)));
}

std::expected<std::unique_ptr<AddinHostJob>, std::string> AddinHostJob::start_probe(
    const RevitAddin& addin, std::optional<std::string> mcp_url, std::function<void()> wake) {
  return start(
      "OnStartup: " + addin.name + "...",
      [assembly = addin.assembly, class_name = addin.full_class_name, manifest = addin.manifest,
       mcp_url = std::move(mcp_url)]() -> AddinHostEvent {
        return AddinProbeEvent{manifest, class_name,
                               probe_addin_application(assembly, class_name, mcp_url)};
      },
      std::move(wake));
}

std::expected<std::unique_ptr<AddinHostJob>, std::string> AddinHostJob::start_command(
    std::string label, std::filesystem::path assembly, std::string class_name,
    std::optional<std::string> mcp_url, std::function<void()> wake) {
  std::string busy_text = tr_format("Выполнение {0}...", label);
  return start(
      std::move(busy_text),
      [label = std::move(label), assembly = std::move(assembly), class_name = std::move(class_name),
       mcp_url = std::move(mcp_url)]() -> AddinHostEvent {
        return AddinCommandEvent{label, run_addin_command(assembly, class_name, mcp_url, false)};
      },
      std::move(wake));
}

}  // namespace dorvek
