/*
 * Draws the Revit Server window and runs its server work in the background. The row and column
 * functions write what the user asked for into a per-frame request record, and once drawing ends
 * one of those requests becomes a job working on copies of the profile, year and path. The job's
 * result comes back through a callback that applies it to the window state and then carries out
 * the follow-up, such as listing a folder or opening a downloaded model. A follow-up listing goes
 * through the same job path again, so connecting takes two jobs: finding the versions, then
 * listing the root. The window must stay at one address while a job can still report, because the
 * callback holds it by reference.
 */
#include "src/app/server_window/revit_server_window.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include "src/app/jobs/start_job.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/log/log.hpp"
#include "src/revit_server/server_identity.hpp"
#include "src/ui/shell_colours.hpp"

namespace dorvek {

namespace {

using shell_colour::rgb;

constexpr ImU32 kSuccess = rgb(22, 128, 61);
constexpr ImU32 kFailure = rgb(190, 40, 40);
constexpr ImU32 kToolsMissing = rgb(180, 90, 20);
constexpr ImU32 kToolsFound = rgb(20, 128, 60);
// The year used at first when the first profile has its version set to automatic.
constexpr std::uint32_t kDefaultYear = 2026;
// Both columns scroll inside a child area of this height, so a long listing does not stretch the
// window.
constexpr float kColumnHeight = 330;

// Lowers the text to the baseline of framed widgets, so a caption lines up with the field drawn
// after it on the same line. The end pointer is passed because a string_view need not end in a
// zero byte.
void label(std::string_view text) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

// The text goes through "%s" because it may hold a percent sign, for example in a server's error,
// which would otherwise be read as a format. The push and pop must stay paired or the colour leaks
// into later widgets.
void coloured(ImU32 colour, const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextWrapped("%s", text.c_str());
  ImGui::PopStyleColor();
}

// Profile guard: the rows edit the selected profile in place.
RevitServerProfile& edited_profile(RevitServerWindow& window) {
  // An empty list gets one default profile first, which keeps size() - 1 below from wrapping
  // round. The returned reference points into the vector, so it must not be held across a change
  // to the list.
  if (window.profiles.empty())
    window.profiles.push_back(default_revit_server_profile(default_user_name()));
  // Pulls a stale index back to the last profile: index 3 with two profiles becomes 1.
  window.selected_index = std::min(window.selected_index, window.profiles.size() - 1);
  return window.profiles[window.selected_index];
}

bool port_field(const char* id, std::uint16_t& port) {
  // DragInt edits an int, so the port goes through a wider copy and is written back only on a
  // change.
  int value = port;
  ImGui::SetNextItemWidth(70);
  const bool changed = ImGui::DragInt(id, &value, 1.0f, 1, 65535);
  // A drag stays within the bounds, but a number typed into the field can exceed them. Clamping
  // before the cast turns 70000 into 65535; the bare cast would wrap it to 4464.
  if (changed) port = static_cast<std::uint16_t>(std::clamp(value, 1, 65535));
  return changed;
}

// Edits a std::string through a fixed buffer, as ImGui's plain text input requires. The buffer
// holds 511 bytes and a terminating zero, and the string is written only in a frame where the user
// changed the field.
void text_field(const char* id, std::string& text, float width, const char* hint = "") {
  char buffer[512];
  const std::size_t n = std::min(text.size(), sizeof buffer - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = '\0';
  ImGui::SetNextItemWidth(width);
  if (ImGui::InputTextWithHint(id, hint, buffer, sizeof buffer)) text = buffer;
}

// Edits the connection settings in place and returns whether the connect button was clicked.
// Nothing is sent from here; the caller puts the answer into the frame's requests.
bool connect_row(RevitServerWindow& window) {
  RevitServerProfile& profile = edited_profile(window);
  label(tr("Сервер:"));
  ImGui::SameLine();
  text_field("##rs_host", profile.host, 150, "192.168.1.10 / RS-SERVER");
  ImGui::SameLine();
  label("HTTP:");
  ImGui::SameLine();
  port_field("##rs_http", profile.http_port);
  ImGui::SameLine();
  label("TCP (ModelService):");
  ImGui::SameLine();
  port_field("##rs_tcp", profile.tcp_port);
  ImGui::SameLine();
  ImGui::Checkbox("HTTPS", &profile.use_https);
  ImGui::SameLine();
  label(tr("Версия:"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(82);
  const std::string shown = profile.year ? std::to_string(*profile.year) : std::string(tr("Авто"));
  if (ImGui::BeginCombo("##rs_year_combo", shown.c_str())) {
    // No year means automatic. An empty optional equals no year, so none of the entries below is
    // highlighted in that case.
    if (ImGui::Selectable(tr_text("Авто"), !profile.year)) profile.year.reset();
    for (std::uint32_t year = kNewestServerYear; year >= kOldestServerYear; --year)
      if (ImGui::Selectable(std::to_string(year).c_str(), profile.year == year))
        profile.year = year;
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  // Blocks a second connect while a job runs. The folder and model controls stay active, and using
  // one replaces the running job.
  ImGui::BeginDisabled(window.busy.has_value());
  const bool clicked = ImGui::Button(tr_text("Подключиться"));
  ImGui::EndDisabled();
  return clicked;
}

void tools_row(RevitServerWindow& window) {
  RevitServerProfile& profile = edited_profile(window);
  label(tr("Accelerator (опц.):"));
  ImGui::SameLine();
  text_field("##rs_accelerator", profile.accelerator, 140, tr_text("имя ускорителя"));
  ImGui::SameLine();
  label(tr("Пользователь:"));
  ImGui::SameLine();
  text_field("##rs_user", profile.username, 110);
  const bool bridge = find_rs_bridge().has_value();
  // The tool is looked up for the active year, so picking another server version can change this
  // line.
  const bool tool = find_revit_server_tool(window.active_year).has_value();
  const std::string line =
      tr_format("net.tcp мост: {0}  ·  RevitServerTool: {1}",
                bridge ? tr("готов") : tr("не найден"), tool ? tr("найден") : tr("нет"));
  // One of the two tools is enough for the "found" colour; the warning colour appears when both
  // are missing.
  coloured(bridge || tool ? kToolsFound : kToolsMissing, line);
}

void versions_row(RevitServerWindow& window, RevitServerRequests& requests) {
  if (window.versions.empty()) return;
  label(tr("Версии на сервере:"));
  for (const ServerProperties& service : window.versions) {
    ImGui::SameLine();
    std::string roles;
    // Joins the role numbers with commas: roles 0 and 1 on a 2024 server give "Revit Server 2024
    // (0, 1)".
    for (const std::int32_t role : service.server_roles)
      roles += (roles.empty() ? "" : ", ") + std::to_string(role);
    const std::string text = fmt::format("Revit Server {} ({})", service.year, roles);
    // The explicit size keeps the entry as wide as its text. By default a Selectable reaches
    // across the free width, which does not suit several on one line.
    if (ImGui::Selectable(text.c_str(), service.year == window.active_year, 0,
                          ImGui::CalcTextSize(text.c_str()))) {
      window.active_year = service.year;
      // An empty string that is present asks for the root, while an absent value asks for nothing.
      // The year is set just before, so the listing started at the end of this frame already uses
      // it.
      requests.folder_target = std::string();
    }
  }
}

void nav_row(RevitServerWindow& window, RevitServerRequests& requests) {
  if (ImGui::Button(tr_text("Корень |"))) requests.folder_target = std::string();
  // At the root there is no parent to go to, so the up button and the address are left out.
  if (!window.current_path.empty()) {
    ImGui::SameLine();
    if (ImGui::Button(tr_text("Вверх")))
      requests.folder_target = revit_server_parent_path(window.current_path);
    ImGui::SameLine();
    label("RSN://" + selected_revit_server_profile(window).host + "/" + window.current_path);
  }
  ImGui::SameLine();
  text_field("##rs_new_folder", window.new_folder_name, 140, tr_text("Новая папка..."));
  ImGui::SameLine();
  if (ImGui::Button(tr_text("+ Папка"))) {
    // The trimmed view points into the window's own text, so the request takes a copy: that text
    // is cleared when the request is acted on. A name of blanks alone asks for nothing.
    const std::string_view name = trim_unicode_whitespace(window.new_folder_name);
    if (!name.empty()) requests.new_folder = std::string(name);
  }
}

// Declared ahead because the listing below calls it for each model in view.
void model_row(RevitServerWindow& window, RevitServerRequests& requests,
               const FolderContents& contents, int index);

void contents_column(RevitServerWindow& window, RevitServerRequests& requests) {
  // Empty until a first listing succeeds, and again after a failed connect.
  if (!window.contents) {
    ImGui::TextWrapped(
        "%s", tr_text("Нажмите «Подключиться», чтобы просмотреть модели на Revit Server."));
    return;
  }
  const FolderContents& contents = *window.contents;
  if (contents.drive_space > 0)
    ImGui::TextUnformatted(tr_format("Диск сервера: свободно {0} из {1}",
                                     format_byte_size(contents.drive_free_space),
                                     format_byte_size(contents.drive_space))
                               .c_str());
  // Only the rows in view are laid out: a server folder may hold 100,000
  // models, and each frame would otherwise format and measure every one.
  // A folder is one line, a model two, so each list is clipped by itself.
  ImGuiListClipper folders;
  folders.Begin(static_cast<int>(contents.folders.size()));
  // The clipper works out which rows are in view from a single row height, so the rows of a list
  // must be equally tall.
  while (folders.Step()) {
    for (int i = folders.DisplayStart; i < folders.DisplayEnd; ++i) {
      const ServerFolderEntry& folder = contents.folders[static_cast<std::size_t>(i)];
      // The row index keeps the ids of two equally named rows apart.
      ImGui::PushID(i);
      const std::string text = tr_format("[Папка] {0}", folder.name);
      if (ImGui::Selectable(text.c_str()))
        requests.folder_target = join_server_path(contents.path, folder.name);
      // State 0 gets no label. SameLine keeps the label on the folder's own line, since an extra
      // line would upset the clipper's row height.
      if (folder.lock_state != 0) {
        ImGui::SameLine();
        ImGui::TextUnformatted(lock_state_label(folder.lock_state).c_str());
      }
      ImGui::PopID();
    }
  }
  ImGuiListClipper models;
  models.Begin(static_cast<int>(contents.models.size()));
  while (models.Step()) {
    for (int i = models.DisplayStart; i < models.DisplayEnd; ++i)
      model_row(window, requests, contents, i);
  }
  if (contents.folders.empty() && contents.models.empty())
    ImGui::TextUnformatted(tr_text("Папка пуста."));
}

// One model of the listing: its name (a click shows its details), its open
// and lock buttons, and a line with its size and lock.
void model_row(RevitServerWindow& window, RevitServerRequests& requests,
               const FolderContents& contents, int index) {
  const ServerModelEntry& model = contents.models[static_cast<std::size_t>(index)];
  // Above the folders' ids.
  ImGui::PushID(static_cast<int>(contents.folders.size()) + index);
  const std::string path = join_server_path(contents.path, model.name);
  // The highlight compares full server paths, so a model of the same name in another folder is not
  // marked.
  if (ImGui::Selectable(model.name.c_str(), window.selected_model == path))
    requests.model_target = path;
  ImGui::SameLine();
  if (ImGui::SmallButton(tr_text("Открыть"))) requests.download_target = path;
  ImGui::SameLine();
  // Only state 1 counts as locked; with any other value the button offers to lock.
  const bool locked = model.lock_state == 1;
  // The pair carries the wanted state, not the present one: a locked model sends false, which
  // unlocks it.
  if (ImGui::SmallButton(locked ? tr_text("Разблок.") : tr_text("Блок.")))
    requests.lock_target = std::pair{path, !locked};
  // Drawn for every model and not wrapped, so each row keeps the two-line height the clipper
  // counts on.
  ImGui::TextUnformatted(tr_format("{0} · Статус: {1}", format_byte_size(model.model_size),
                                   lock_state_label(model.lock_state))
                             .c_str());
  ImGui::PopID();
}

void details_column(RevitServerWindow& window, RevitServerRequests& requests) {
  if (!window.model_info) {
    ImGui::TextWrapped(
        "%s",
        tr_text("Выберите модель слева для просмотра GUID, размера и истории синхронизаций."));
  } else {
    const ModelInfo& info = *window.model_info;
    ImGui::TextWrapped("%s", info.path.c_str());
    ImGui::TextWrapped("GUID: %s", info.model_guid.c_str());
    ImGui::TextWrapped("%s",
                       tr_format("Размер: {0} (поддержка: {1})", format_byte_size(info.model_size),
                                 format_byte_size(info.support_size))
                           .c_str());
    ImGui::TextWrapped(
        "%s", tr_format("Изменена: {0} ({1})", info.date_modified, info.last_modified_by).c_str());
    ImGui::TextWrapped("%s", tr_format("Создана: {0}", info.date_created).c_str());
  }
  // Depends on the selection rather than on the details: a model whose information could not be
  // read is still selected and can be downloaded.
  if (window.selected_model && ImGui::Button(tr_text("Скачать по net.tcp и открыть в DORVEK")))
    requests.download_target = *window.selected_model;
  ImGui::Separator();
  ImGui::TextUnformatted(tr_format("История синхронизаций ({0}):", window.history.size()).c_str());
  for (const ModelHistoryEntry& entry : window.history) {
    ImGui::TextWrapped("v%d · %s · %s · %s %s", entry.version_number, entry.date.c_str(),
                       entry.user.c_str(), format_byte_size(entry.model_size).c_str(),
                       entry.comment.c_str());
  }
}

void columns(RevitServerWindow& window, RevitServerRequests& requests) {
  // EndTable may be called only when BeginTable returned true, hence the early return. The child
  // areas differ: their EndChild is called whatever BeginChild returned.
  if (!ImGui::BeginTable("rs_columns", 2, ImGuiTableFlags_SizingStretchSame)) return;
  ImGui::TableNextColumn();
  ImGui::TextUnformatted(tr_text("Папки и модели"));
  ImGui::BeginChild("rs_contents_scroll", {0, kColumnHeight});
  contents_column(window, requests);
  ImGui::EndChild();
  ImGui::TableNextColumn();
  ImGui::TextUnformatted(tr_text("Свойства и история модели"));
  ImGui::BeginChild("rs_details_scroll", {0, kColumnHeight});
  details_column(window, requests);
  ImGui::EndChild();
  ImGui::EndTable();
}

// Declared ahead because the calls form a ring: a finished job is collected, collecting may start
// a listing, and that listing is a job collected here again.
void collect_revit_server_job(RevitServerWindow& window, AppServices& services,
                              RevitServerJobResult result);

// Starts `work` on a thread of its own, cancelling any earlier job: only the
// latest one's result is taken.
void start_server_job(AppServices& services, RevitServerWindow& window, std::string busy,
                      std::function<RevitServerJobResult()> work) {
  window.job.cancel();
  // The work runs on the job's thread and captures what it needs by value. The second callback
  // changes the window, so it belongs to the interface thread. It holds the result of
  // services.kept() rather than the reference passed in, which belongs to this call.
  JobHandle job = start_job(
      services.jobs(), JobOptions(busy, services.frame_request()).thread_named("dorvek-rserver"),
      [work = std::move(work)](JobControl&) { return work(); },
      [&window, kept = services.kept()](RevitServerJobResult result) {
        collect_revit_server_job(window, *kept, std::move(result));
      },
      [](std::string text) -> RevitServerJobResult {
        // Wraps an error text as a failed operation, so it reaches the window the same way as any
        // other result.
        return RevitServerOperationDone{std::move(text), false};
      });
  if (!job.start_error().empty()) {
    window.status = job.start_error();
    window.status_ok = false;
    return;
  }
  window.job = std::move(job);
  // Moved last because the job options above still read the text.
  window.busy = std::move(busy);
}

// Lists the folder `path` (empty: the root) of the active year on a thread.
void spawn_revit_server_catalog_load(AppServices& services, RevitServerWindow& window,
                                     std::string path) {
  // Profile and year are copied here, so edits made in the window while the job runs do not affect
  // it.
  const RevitServerProfile profile = selected_revit_server_profile(window);
  const std::uint32_t year = window.active_year;
  start_server_job(services, window, std::string(tr("Загрузка каталога Revit Server...")),
                   [profile, year, path = std::move(path)]() -> RevitServerJobResult {
                     // Year and path travel with the result, since the window takes them over only
                     // once the listing has succeeded.
                     return RevitServerContents{
                         year, path, RevitServerClient::folder_contents(profile, year, path)};
                   });
}

}  // namespace

void act_on_revit_server_requests(AppServices& services, RevitServerWindow& window,
                                  const RevitServerRequests& requests) {
  const RevitServerProfile profile = selected_revit_server_profile(window);
  const std::uint32_t year = window.active_year;
  // The order of this chain is the priority when several requests are present; with none present
  // nothing starts, which is the usual frame. Connecting also saves the profiles, and a failed
  // save does not hold up the connection.
  if (requests.connect) {
    (void)save_revit_server_profiles(window.profiles, services.data_dir());
    start_server_job(services, window, std::string(tr("Поиск версий Revit Server (2012–2027)...")),
                     [profile]() -> RevitServerJobResult {
                       return RevitServerServices{RevitServerClient::discover_services(profile)};
                     });
  } else if (requests.folder_target) {
    spawn_revit_server_catalog_load(services, window, *requests.folder_target);
  } else if (requests.model_target) {
    start_server_job(services, window, std::string(tr("Чтение метаданных и истории модели...")),
                     [profile, year, path = *requests.model_target]() -> RevitServerJobResult {
                       // The two reads are independent: each keeps its own value or error, so a
                       // history can be shown even if the information failed, and the other way
                       // round.
                       auto info = RevitServerClient::model_info(profile, year, path);
                       auto history = RevitServerClient::model_history(profile, year, path);
                       return RevitServerDetails{path, std::move(info), std::move(history)};
                     });
  } else if (requests.download_target) {
    start_server_job(
        services, window, tr_format("Скачивание {0} по net.tcp...", *requests.download_target),
        [profile, year, path = *requests.download_target,
         data = services.data_dir()]() -> RevitServerJobResult {
          return RevitServerDownload{path, download_revit_server_model(data, profile, year, path)};
        });
  } else if (requests.lock_target) {
    start_server_job(
        services, window, std::string(tr("Обновление блокировки...")),
        [profile, year, target = *requests.lock_target]() -> RevitServerJobResult {
          // The second member is the state to set: true locks, false unlocks. It also picks the
          // success message below.
          const auto& [path, lock] = target;
          auto done = RevitServerClient::set_lock(profile, year, path, lock);
          if (!done) return RevitServerOperationDone{done.error(), false};
          return RevitServerOperationDone{
              tr_format(lock ? "Объект '{0}' заблокирован." : "Блокировка снята с '{0}'.", path),
              true};
        });
  } else if (requests.new_folder) {
    // Cleared at once, so a second click cannot ask for the same folder.
    window.new_folder_name.clear();
    // The job copies the parent folder now, so browsing elsewhere cannot change where the folder
    // is created.
    start_server_job(
        services, window, std::string(tr("Создание папки на Revit Server...")),
        [profile, year, parent = window.current_path,
         name = *requests.new_folder]() -> RevitServerJobResult {
          auto done = RevitServerClient::create_folder(profile, year, parent, name);
          if (!done) return RevitServerOperationDone{done.error(), false};
          return RevitServerOperationDone{tr_format("Папка '{0}' создана.", name), true};
        });
  }
}

RevitServerWindow make_revit_server_window(const std::filesystem::path& data_dir) {
  RevitServerWindow window;
  window.profiles = load_revit_server_profiles(data_dir, default_user_name()).value;
  if (!window.profiles.empty() && window.profiles.front().year)
    window.active_year = *window.profiles.front().year;
  else
    window.active_year = kDefaultYear;
  return window;
}

RevitServerProfile selected_revit_server_profile(const RevitServerWindow& window) {
  // Unlike the editing rows' accessor, this changes nothing in the window: an index past the end
  // yields a temporary default and the list stays as it was.
  if (window.selected_index < window.profiles.size()) return window.profiles[window.selected_index];
  return default_revit_server_profile(default_user_name());
}

std::string revit_server_parent_path(std::string_view path) {
  // "A/B/C" gives "A/B". "A" has no slash and "/A" has it at position 0, so both give the empty
  // string, the root.
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return std::string();
  return std::string(path.substr(0, slash));
}

// Changes only the window's state and returns what else has to happen, so it needs neither the
// services nor a server. Each kind of result is handled by its own branch.
RevitServerFollowUp apply_revit_server_result(RevitServerWindow& window,
                                              RevitServerJobResult result) {
  // Every result ends the busy state, failures included, which also enables the connect button
  // again.
  window.busy.reset();
  RevitServerFollowUp follow_up;
  const auto fail = [&](std::string text) {
    window.status = std::move(text);
    window.status_ok = false;
  };
  if (auto* services = std::get_if<RevitServerServices>(&result)) {
    if (!services->services) {
      // A failed connect drops the old versions and listing, so data from an earlier server is not
      // shown beside the error.
      window.versions.clear();
      window.contents.reset();
      fail(std::move(services->services.error()));
      return follow_up;
    }
    window.versions = std::move(*services->services);
    std::string years;
    // Years 2024 and 2023 give "RS 2024, RS 2023".
    for (const ServerProperties& service : window.versions)
      years += (years.empty() ? "RS " : ", RS ") + std::to_string(service.year);
    // A server that answers for no year is still connected: its root is
    // listed under the default year rather than the one last used.
    window.active_year = window.versions.empty() ? 2026 : window.versions.front().year;
    window.current_path.clear();
    window.status = tr_format("Подключено! Обнаружены версии: {0}", years);
    window.status_ok = true;
    // Present but empty: list the root.
    follow_up.list_folder = std::string();
  } else if (auto* contents = std::get_if<RevitServerContents>(&result)) {
    // A failed listing leaves the previous listing and path in place, so the user can go on from
    // there.
    if (!contents->contents) {
      fail(std::move(contents->contents.error()));
      return follow_up;
    }
    // The status is left alone on success, so the message of the connect or operation that led to
    // this listing stays visible.
    window.active_year = contents->year;
    window.current_path = contents->path;
    window.contents = std::move(*contents->contents);
  } else if (auto* details = std::get_if<RevitServerDetails>(&result)) {
    window.selected_model = details->path;
    // Information and history are emptied before the new values are taken, so a failed read cannot
    // leave another model's data under this selection.
    window.model_info.reset();
    if (details->info) window.model_info = std::move(*details->info);
    window.history.clear();
    if (details->history) window.history = std::move(*details->history);
  } else if (auto* done = std::get_if<RevitServerOperationDone>(&result)) {
    window.status = std::move(done->text);
    window.status_ok = done->ok;
    // Lists the current folder again, after a failure too, so the rows show the server's present
    // locks and folders.
    follow_up.list_folder = window.current_path;
  } else if (auto* download = std::get_if<RevitServerDownload>(&result)) {
    if (!download->result) {
      // Built before the next line moves the error text away.
      follow_up.main_status = tr_format("Ошибка Revit Server: {0}", download->result.error());
      fail(std::move(download->result.error()));
      return follow_up;
    }
    const DownloadResult& got = *download->result;
    window.status =
        tr_format("Скачано '{0}' ({1}, метод: {2}, потоков: {3}) — открываю...", download->path,
                  format_byte_size(static_cast<std::int64_t>(got.size)), got.method, got.streams);
    window.status_ok = true;
    follow_up.main_status = window.status;
    follow_up.open_model = got.path;
    // The window closes once the model is handed over; a failed download returns earlier and
    // leaves it open with the error.
    window.open = false;
  }
  return follow_up;
}

namespace {

void collect_revit_server_job(RevitServerWindow& window, AppServices& services,
                              RevitServerJobResult result) {
  // The finished handle is released first. A follow-up listing below stores a new handle in the
  // same field, and a later reset would drop that one.
  window.job.reset();
  // The window checks read what a job brought; a listing says only its size.
  if (const auto* contents = std::get_if<RevitServerContents>(&result);
      contents && contents->contents)
    log_info("Revit Server listing of '{}': {} folders, {} models", contents->path,
             contents->contents->folders.size(), contents->contents->models.size());
  // Moves the result, so the log lines above have to read it first.
  const RevitServerFollowUp follow_up = apply_revit_server_result(window, std::move(result));
  if (window.status) log_info("Revit Server window: {}", *window.status);
  if (follow_up.main_status) services.set_status(*follow_up.main_status);
  // Starts the next job, which sets the busy text again. A result asks either for a listing or for
  // a model to open, not both.
  if (follow_up.list_folder)
    spawn_revit_server_catalog_load(services, window, *follow_up.list_folder);
  if (follow_up.open_model) services.open_model_file(*follow_up.open_model);
}

}  // namespace

void read_revit_server_profiles(RevitServerWindow& window, const std::filesystem::path& data_dir) {
  if (!window.profiles.empty()) return;
  // The assignment below replaces the whole window with a fresh one whose open flag is false, so
  // the flag is carried across. The check above keeps this from wiping a window already in use.
  const bool open = window.open;
  window = make_revit_server_window(data_dir);
  window.open = open;
}

void revit_server_window_ui(RevitServerWindow& window, AppServices& services) {
  // A closed window is not drawn, but its job goes on: a download that finishes afterwards is
  // still applied and its model opened.
  if (!window.open) return;
  read_revit_server_profiles(window, services.data_dir());
  ImGui::SetNextWindowSize({860, 560}, ImGuiCond_FirstUseEver);
  // ImGui takes the window's identity from the part after "###", so its position and size survive
  // a change in the translated title.
  const std::string title =
      std::string(tr("Revit Server (2012–2027) — Проводник и загрузка моделей")) +
      "###revit-server-window";
  RevitServerRequests requests;
  if (ImGui::Begin(title.c_str(), &window.open, ImGuiWindowFlags_NoCollapse)) {
    requests.connect = connect_row(window);
    tools_row(window);
    versions_row(window, requests);
    // A running job's text hides the last status, which shows again once the job ends unless the
    // result replaced it.
    if (window.busy) {
      label(*window.busy + " …");
    } else if (window.status) {
      coloured(window.status_ok ? kSuccess : kFailure, *window.status);
    }
    ImGui::Separator();
    nav_row(window, requests);
    ImGui::Separator();
    columns(window, requests);
  }
  // End is required even when Begin returned false, as it does for a window that is not visible.
  ImGui::End();
  // Requests are acted on after drawing, so the whole frame is laid out from one state. If the
  // contents were skipped, the requests are empty and nothing starts.
  act_on_revit_server_requests(services, window, requests);
}

}  // namespace dorvek
