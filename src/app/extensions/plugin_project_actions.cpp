// The plug-in panel's actions beside the commands: a starter project in a
// folder the user picks, the plugins folder in Explorer, and the SDK
// command for the clipboard.

#include <cstdlib>
#include <system_error>

#include <spawn.h>

#include "src/app/extensions/extensions.hpp"
#include "src/app/jobs/reap_program.hpp"
#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"
#include "src/plugins/plugin_project.hpp"

extern char** environ;

namespace dorvek {

namespace fs = std::filesystem;

namespace {

// The folder picked for a starter project, or none for a cancel.
void take_plugin_project_pick(ExtensionsState& ext, AppServices& services,
                              std::optional<fs::path> answer) {
  if (!answer) {
    if (const std::string error = services.file_dialog_error(); !error.empty())
      report_plugin_result(
          ext, services,
          std::unexpected(tr_format("Окно выбора файла не открылось ({0}).", error)));
    return;
  }
  const std::string folder = answer->string();
  auto created = create_plugin_project(folder);
  if (!created) {
    report_plugin_result(ext, services, std::unexpected(std::move(created.error())));
    return;
  }
  log_info("plug-in project written to {}", folder);
  report_plugin_result(
      ext, services,
      tr_format("Шаблон Rust создан в {0}.", folder) + "\n" +
          tr_format("Запустите {0} и выберите package/dorvek.plugin.json при установке.",
                    "build-plugin.ps1"));
}

}  // namespace

void create_starter_plugin_project(ExtensionsState& ext, AppServices& services) {
  if (ext.plugin_job || ext.plugin_project_pick || ext.plugin_package_pick) return;
  FileDialogRequest request;
  request.folder = true;
  request.title = std::string(tr("Выберите пустую папку для проекта Rust"));
  ext.plugin_project_pick = services.pick_file(
      std::move(request), [&ext, kept = services.kept()](std::optional<fs::path> answer) {
        take_plugin_project_pick(ext, *kept, std::move(answer));
      });
  if (!ext.plugin_project_pick)
    report_plugin_result(
        ext, services,
        std::unexpected(std::string(
            tr("Окно выбора папки недоступно: создайте проект командой dorvek --new-plugin "
               "<папка>."))));
}

void open_plugins_folder(ExtensionsState& ext, AppServices& services) {
  if (services.data_dir().empty()) return;
  const fs::path folder = services.data_dir() / "Plugins";
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    report_plugin_result(ext, services, std::unexpected(error.message()));
    return;
  }
  const char* windir = std::getenv("WINDIR");
  const std::string explorer =
      std::string(windir && *windir ? windir : "C:\\Windows") + "\\explorer.exe";
  const std::string argument = folder.string();
  char* argv[] = {const_cast<char*>(explorer.c_str()), const_cast<char*>(argument.c_str()),
                  nullptr};
  pid_t pid = 0;
  // Elsewhere than Windows there is no such program, and the user is told
  // so in the system's words.
  if (const int failed = ::posix_spawn(&pid, explorer.c_str(), nullptr, nullptr, argv, environ)) {
    report_plugin_result(
        ext, services, std::unexpected(std::error_code(failed, std::system_category()).message()));
    return;
  }
  // Not waited for by the window; only reaped, so it leaves no zombie.
  reap_program(services.jobs(), pid);
}

std::string plugin_sdk_copy_command(const std::optional<fs::path>& executable) {
  std::string path = executable ? executable->string() : std::string("dorvek.exe");
  std::string quoted;
  for (const char c : path) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return "& '" + quoted + "' --plugin-sdk | Out-String";
}

}  // namespace dorvek
