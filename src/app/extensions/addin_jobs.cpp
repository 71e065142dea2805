// The Revit add-ins of the window: a probe of an application add-in's
// ribbon buttons and a run of one add-in command, each a job of the
// window's board running the add-in host's work (addin_host_job.hpp), whose
// one event the frame's job poll takes in; and the watch of the add-in
// folders while the "Плагины" tab or the add-in manager is shown.

#include <algorithm>

#include <fmt/format.h>

#include "src/app/extensions/extensions.hpp"
#include "src/app/jobs/start_job.hpp"
#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"
#include "src/plugins/addin_folder_tasks.hpp"

namespace dorvek {

namespace {

// The folders are looked at no more often than this.
constexpr std::chrono::seconds kAddinWatchPeriod{3};

// The job replaces the one before (whose event is then lost), or, when no
// thread could be started, its failure is reported as the job's event would
// be.
void start_addin_job(ExtensionsState& ext, AppServices& services, AddinHostWork work,
                     std::string_view what) {
  ext.addin_host_events.cancel();
  std::string busy = work.busy_text;
  JobHandle job = start_job(
      services.jobs(),
      JobOptions(std::move(work.busy_text), services.frame_request()).thread_named("dorvek-addin"),
      [run = std::move(work.run)](JobControl&) { return run(); },
      [&ext, kept = services.kept()](AddinHostEvent event) {
        // A job sends one event: once it is in, the job is over.
        ext.addin_host_events.reset();
        take_addin_host_event(ext, *kept, std::move(event));
      },
      // The host's own refusals are events already; this is a failure of
      // the editor's side, told as a command that could not be started.
      [label = std::string(what)](std::string text) -> AddinHostEvent {
        return AddinCommandEvent{label, std::unexpected(std::move(text))};
      });
  if (!job.start_error().empty()) {
    ext.addin_host_events.reset();
    ext.addin_busy_text.reset();
    const std::string text = tr_format("Ошибка запуска {0}: {1}", what, job.start_error());
    ext.addin_log.push_back(text);
    ext.addin_status = ExtensionsState::AddinStatus{false, text};
    services.set_status(text);
    return;
  }
  ext.addin_host_events = std::move(job);
  ext.addin_busy_text = std::move(busy);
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
  start_addin_job(ext, services, addin_probe_work(addin, services.mcp_server_url()), addin.name);
}

void start_addin_command(ExtensionsState& ext, AppServices& services, std::string label,
                         std::filesystem::path assembly, std::string class_name) {
  std::string what = label;
  start_addin_job(ext, services,
                  addin_command_work(std::move(label), std::move(assembly), std::move(class_name),
                                     services.mcp_server_url()),
                  what);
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
      log_warn("add-in probe of {} refused: {}", probe->class_name, probe->outcome.error());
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
    log_info("add-in probe of {}: {} ribbon buttons", probe->class_name, buttons.size());
    report(true, tr_format("OnStartup OK ({0}): найдено кнопок ленты — {1}.", probe->class_name,
                           buttons.size()));
    return;
  }
  auto& command = std::get<AddinCommandEvent>(event);
  if (!command.outcome) {
    log_warn("add-in command {} refused: {}", command.label, command.outcome.error());
    report(false, tr_format("Ошибка запуска {0}: {1}", command.label, command.outcome.error()));
    return;
  }
  const AddinRunResult& reply = *command.outcome;
  std::string text = command_report(command.label, reply);
  log_info("add-in command {} answered: {}", command.label, text);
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
