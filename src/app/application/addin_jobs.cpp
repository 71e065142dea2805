// The Revit add-ins of the window: a probe of an application add-in's
// ribbon buttons and a run of one add-in command, each on a job of the
// add-in host (addin_host_job.hpp), whose one event the frame takes in
// right after the other background results; and the watch of the add-in
// folders while the "Плагины" tab or the add-in manager is shown.

#include <algorithm>

#include <spdlog/spdlog.h>

#include "src/app/application/app.hpp"
#include "src/i18n/tr.hpp"
#include "src/plugins/addin_folder_tasks.hpp"

namespace dorvek {

namespace {

// The folders are looked at no more often than this.
constexpr std::chrono::seconds kAddinWatchPeriod{3};

std::optional<std::string> running_mcp_url(const App& app) {
  if (!app.mcp_server) return std::nullopt;
  return app.mcp_server->url();
}

// The job replaces the one before, or, when no thread could be started, its
// failure is reported as the job's event would be.
void take_addin_job(App& app, std::expected<std::unique_ptr<AddinHostJob>, std::string> job,
                    std::string_view what) {
  if (!job) {
    app.addin_host_events.reset();
    app.addin_busy_text.reset();
    const std::string text = tr_format("Ошибка запуска {0}: {1}", what, job.error());
    app.addin_log.push_back(text);
    app.addin_status = App::AddinStatus{false, text};
    app.status = text;
    return;
  }
  app.addin_host_events = std::move(*job);
  app.addin_busy_text = app.addin_host_events->busy_text();
  app.status = *app.addin_busy_text;
}

// The log line of one finished command, as the add-in manager lists it.
std::string command_report(std::string_view label, const AddinRunResult& reply) {
  return tr_format("[{0}] {1} · затронуто: {2} · транзакций: {3} · {4} мс · Autodesk DLL: {5} {6}",
                   reply.result, label, reply.affected, reply.transactions.size(),
                   fmt::format("{:.1f}", reply.elapsed_ms), reply.autodesk_dlls_loaded,
                   reply.message);
}

}  // namespace

void App::start_addin_probe(const RevitAddin& addin) {
  take_addin_job(*this,
                 AddinHostJob::start_probe(addin, running_mcp_url(*this), context.request_frame),
                 addin.name);
}

void App::start_addin_command(std::string label, std::filesystem::path assembly,
                              std::string class_name) {
  std::string what = label;
  take_addin_job(
      *this,
      AddinHostJob::start_command(std::move(label), std::move(assembly), std::move(class_name),
                                  running_mcp_url(*this), context.request_frame),
      what);
}

void App::poll_addin_host_events() {
  if (!addin_host_events) return;
  std::optional<AddinHostEvent> event = addin_host_events->poll();
  if (!event) return;
  // A job sends one event: once it is in, the job is over.
  addin_host_events.reset();
  take_addin_host_event(std::move(*event));
}

void App::take_addin_host_event(AddinHostEvent event) {
  addin_busy_text.reset();
  // The ribbon's add-in buttons start jobs too, where the manager may be
  // closed: every outcome also goes to the status line, so that a refusal
  // does not pass unseen.
  const auto report = [this](bool ok, std::string text) {
    addin_log.push_back(text);
    status = text;
    addin_status = AddinStatus{ok, std::move(text)};
  };
  if (auto* probe = std::get_if<AddinProbeEvent>(&event)) {
    if (!probe->outcome) {
      spdlog::warn("add-in probe of {} refused: {}", probe->class_name, probe->outcome.error());
      report(false,
             tr_format("OnStartup ошибка ({0}): {1}", probe->class_name, probe->outcome.error()));
      return;
    }
    const std::vector<AddinRibbonButton>& buttons = probe->outcome->buttons;
    const auto same = std::ranges::find_if(revit_addins, [&](const RevitAddin& a) {
      return a.manifest == probe->manifest && a.full_class_name == probe->class_name;
    });
    // An add-in that left the list meanwhile keeps nothing of the probe.
    if (same != revit_addins.end()) same->ribbon_buttons = buttons;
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
  addin_log.push_back(text);
  for (const std::string& dialog : reply.dialogs) addin_log.push_back("  TaskDialog: " + dialog);
  status = text;
  addin_status = AddinStatus{reply.ok, std::move(text)};
}

void App::watch_addin_folders(std::chrono::steady_clock::time_point now) {
  // Without a data folder (a window of the tests) there is no folder of the
  // editor's own to watch.
  if (data_dir.empty()) return;
  if (addin_folders_stamp && now - addin_watch_checked_at < kAddinWatchPeriod) return;
  addin_watch_checked_at = now;
  const std::vector<AddinFolder> folders = list_addin_folders();
  const std::uint64_t stamp = dorvek::addin_folders_stamp(folders);
  const bool first = !addin_folders_stamp;
  if (addin_folders_stamp == stamp) return;
  refresh_revit_addins();  // lists the folders again: a change since is read now, not in 3 s
  addin_watch_checked_at = now;
  // The first look is the list's reading, not a change of the folders.
  if (first) return;
  const std::string text =
      tr_format("Обнаружено изменение в папках плагинов Autodesk/DORVEK — всего плагинов: {0}.",
                revit_addins.size());
  addin_log.push_back(text);
  addin_status = AddinStatus{true, text};
}

}  // namespace dorvek
