// The Revit add-ins of the window: a probe of an application add-in's
// ribbon buttons and a run of one add-in command, each on a job of the
// add-in host (addin_host_job.hpp), whose one event the frame takes in
// right after the other background results; and the watch of the add-in
// folders while the "Плагины" tab or the add-in manager is shown.

#include <algorithm>

#include <spdlog/spdlog.h>

#include "src/app/extensions/extensions.hpp"
#include "src/i18n/tr.hpp"
#include "src/plugins/addin_folder_tasks.hpp"

namespace dorvek {

namespace {

// The folders are looked at no more often than this.
constexpr std::chrono::seconds kAddinWatchPeriod{3};

// The job replaces the one before, or, when no thread could be started, its
// failure is reported as the job's event would be.
void take_addin_job(ExtensionsState& ext, AppServices& services,
                    std::expected<std::unique_ptr<AddinHostJob>, std::string> job,
                    std::string_view what) {
  if (!job) {
    ext.addin_host_events.reset();
    ext.addin_busy_text.reset();
    const std::string text = tr_format("Ошибка запуска {0}: {1}", what, job.error());
    ext.addin_log.push_back(text);
    ext.addin_status = ExtensionsState::AddinStatus{false, text};
    services.set_status(text);
    return;
  }
  ext.addin_host_events = std::move(*job);
  ext.addin_busy_text = ext.addin_host_events->busy_text();
  services.set_status(*ext.addin_busy_text);
}

// The log line of one finished command, as the add-in manager lists it.
std::string command_report(std::string_view label, const AddinRunResult& reply) {
  return tr_format("[{0}] {1} · затронуто: {2} · транзакций: {3} · {4} мс · Autodesk DLL: {5} {6}",
                   reply.result, label, reply.affected, reply.transactions.size(),
                   fmt::format("{:.1f}", reply.elapsed_ms), reply.autodesk_dlls_loaded,
                   reply.message);
}

}  // namespace

void start_addin_probe(ExtensionsState& ext, AppServices& services, const RevitAddin& addin) {
  take_addin_job(
      ext, services,
      AddinHostJob::start_probe(addin, services.mcp_server_url(), services.frame_request()),
      addin.name);
}

void start_addin_command(ExtensionsState& ext, AppServices& services, std::string label,
                         std::filesystem::path assembly, std::string class_name) {
  std::string what = label;
  take_addin_job(
      ext, services,
      AddinHostJob::start_command(std::move(label), std::move(assembly), std::move(class_name),
                                  services.mcp_server_url(), services.frame_request()),
      what);
}

void poll_addin_host_events(ExtensionsState& ext, AppServices& services) {
  if (!ext.addin_host_events) return;
  std::optional<AddinHostEvent> event = ext.addin_host_events->poll();
  if (!event) return;
  // A job sends one event: once it is in, the job is over.
  ext.addin_host_events.reset();
  take_addin_host_event(ext, services, std::move(*event));
}

void take_addin_host_event(ExtensionsState& ext, AppServices& services, AddinHostEvent event) {
  ext.addin_busy_text.reset();
  // The ribbon's add-in buttons start jobs too, where the manager may be
  // closed: every outcome also goes to the status line, so that a refusal
  // does not pass unseen.
  const auto report = [&](bool ok, std::string text) {
    ext.addin_log.push_back(text);
    services.set_status(text);
    ext.addin_status = ExtensionsState::AddinStatus{ok, std::move(text)};
  };
  if (auto* probe = std::get_if<AddinProbeEvent>(&event)) {
    if (!probe->outcome) {
      spdlog::warn("add-in probe of {} refused: {}", probe->class_name, probe->outcome.error());
      report(false,
             tr_format("OnStartup ошибка ({0}): {1}", probe->class_name, probe->outcome.error()));
      return;
    }
    const std::vector<AddinRibbonButton>& buttons = probe->outcome->buttons;
    const auto same = std::ranges::find_if(ext.revit_addins, [&](const RevitAddin& a) {
      return a.manifest == probe->manifest && a.full_class_name == probe->class_name;
    });
    // An add-in that left the list meanwhile keeps nothing of the probe.
    if (same != ext.revit_addins.end()) same->ribbon_buttons = buttons;
    spdlog::info("add-in probe of {}: {} ribbon buttons", probe->class_name, buttons.size());
    report(true, tr_format("OnStartup OK ({0}): найдено кнопок ленты — {1}.", probe->class_name,
                           buttons.size()));
    return;
  }
  auto& command = std::get<AddinCommandEvent>(event);
  if (!command.outcome) {
    spdlog::warn("add-in command {} refused: {}", command.label, command.outcome.error());
    report(false, tr_format("Ошибка запуска {0}: {1}", command.label, command.outcome.error()));
    return;
  }
  const AddinRunResult& reply = *command.outcome;
  std::string text = command_report(command.label, reply);
  spdlog::info("add-in command {} answered: {}", command.label, text);
  ext.addin_log.push_back(text);
  for (const std::string& dialog : reply.dialogs)
    ext.addin_log.push_back("  TaskDialog: " + dialog);
  services.set_status(text);
  ext.addin_status = ExtensionsState::AddinStatus{reply.ok, std::move(text)};
}

void watch_addin_folders(ExtensionsState& ext, const AppServices& services,
                         std::chrono::steady_clock::time_point now) {
  // Without a data folder (a window of the tests) there is no folder of the
  // editor's own to watch.
  if (services.data_dir().empty()) return;
  if (ext.addin_folders_stamp && now - ext.addin_watch_checked_at < kAddinWatchPeriod) return;
  ext.addin_watch_checked_at = now;
  const std::vector<AddinFolder> folders = list_addin_folders();
  const std::uint64_t stamp = dorvek::addin_folders_stamp(folders);
  const bool first = !ext.addin_folders_stamp;
  if (ext.addin_folders_stamp == stamp) return;
  refresh_revit_addins(ext);  // lists the folders again: a change since is read now, not in 3 s
  ext.addin_watch_checked_at = now;
  // The first look is the list's reading, not a change of the folders.
  if (first) return;
  const std::string text =
      tr_format("Обнаружено изменение в папках плагинов Autodesk/DORVEK — всего плагинов: {0}.",
                ext.revit_addins.size());
  ext.addin_log.push_back(text);
  ext.addin_status = ExtensionsState::AddinStatus{true, text};
}

}  // namespace dorvek
