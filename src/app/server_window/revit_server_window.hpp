#pragma once

// The window "Revit Server (2012–2027) — Проводник и загрузка моделей":
// connect to a Revit Server of any version, browse its folders, read a
// model's information and history, create folders, lock and unlock models,
// and download a model and open it. Every server operation runs as one of
// the window's jobs on a thread of its own that sends one result back and
// wakes the window; only the latest job's result is taken (starting a job
// cancels the previous one, so a superseded job finishes unobserved). The
// window's state lives on the interface thread only; jobs work on copies of
// the profile.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "src/app/jobs/job_board.hpp"
#include "src/app/services/app_services.hpp"
#include "src/revit_server/model_download.hpp"
#include "src/revit_server/profiles.hpp"
#include "src/revit_server/server_client.hpp"

namespace dorvek {

// What one job sends back.
struct RevitServerServices {
  std::expected<std::vector<ServerProperties>, std::string> services;
};
struct RevitServerContents {
  std::uint32_t year = 0;
  std::string path;
  std::expected<FolderContents, std::string> contents;
};
struct RevitServerDetails {
  std::string path;
  std::expected<ModelInfo, std::string> info;
  std::expected<std::vector<ModelHistoryEntry>, std::string> history;
};
struct RevitServerOperationDone {
  std::string text;
  bool ok = false;
};
struct RevitServerDownload {
  std::string path;
  std::expected<DownloadResult, std::string> result;
};
using RevitServerJobResult =
    std::variant<RevitServerServices, RevitServerContents, RevitServerDetails,
                 RevitServerOperationDone, RevitServerDownload>;

struct RevitServerWindow {
  std::vector<RevitServerProfile> profiles;  // never empty once read
  std::size_t selected_index = 0;
  std::vector<ServerProperties> versions;  // newest year first
  std::uint32_t active_year = 2026;
  std::string current_path;  // empty: the root
  std::optional<FolderContents> contents;
  std::vector<ModelHistoryEntry> history;
  std::optional<std::string> selected_model;
  std::optional<ModelInfo> model_info;
  std::optional<std::string> busy;
  bool status_ok = false;
  std::optional<std::string> status;
  std::string new_folder_name;
  bool open = false;
  // The one job that talks to the server; starting another drops it.
  JobHandle job;
};

// What one frame of the window asks for; the first present one is acted on.
struct RevitServerRequests {
  bool connect = false;
  std::optional<std::string> folder_target;
  std::optional<std::string> model_target;
  std::optional<std::string> download_target;
  std::optional<std::pair<std::string, bool>> lock_target;
  std::optional<std::string> new_folder;
};

// The profiles of revit-servers.json (the one default profile when there
// are none) and the year of the first, else 2026.
RevitServerWindow make_revit_server_window(const std::filesystem::path& data_dir);

// The profile the window edits and its jobs use: a fresh default one when
// the index is past the list.
RevitServerProfile selected_revit_server_profile(const RevitServerWindow& window);

// What applying a result asks of the window around it.
struct RevitServerFollowUp {
  std::optional<std::string> list_folder;  // list this folder of the active year
  std::optional<std::filesystem::path> open_model;
  std::optional<std::string> main_status;  // for the editor's status line
};
RevitServerFollowUp apply_revit_server_result(RevitServerWindow& window,
                                              RevitServerJobResult result);

// The parent of a server path: the root for a folder directly below it.
std::string revit_server_parent_path(std::string_view path);

// Reads the saved profiles into a window that has none yet (the window
// opened before any frame drew it), keeping whether it is open.
void read_revit_server_profiles(RevitServerWindow& window, const std::filesystem::path& data_dir);

// Starts the job of the first request present (connect, list a folder,
// read a model's details, download, lock, create a folder); the others of
// the same frame are dropped. The job replaces any earlier one.
void act_on_revit_server_requests(AppServices& services, RevitServerWindow& window,
                                  const RevitServerRequests& requests);

// Draws the window while it is open and acts on what it asked for.
void revit_server_window_ui(RevitServerWindow& window, AppServices& services);

}  // namespace dorvek
