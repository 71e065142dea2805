/*
 * Fetches a model from a Revit Server into a cache folder under the data directory by running an
 * outside program and judging what it leaves behind. The server's model path is first mapped to a
 * local file, and a path without a usable name ends the download there. The bridge program runs
 * first if it is found; RevitServerTool follows when the bridge is absent or did not deliver. Both
 * write to the same target and run under the same time and output limits.
 */
#include "src/revit_server/model_download.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

#include <sys/wait.h>

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/json/document.hpp"
#include "src/plugins/host_programs.hpp"
#include "src/plugins/plugin_runner.hpp"
#include "src/revit_server/server_client.hpp"

namespace dorvek {

namespace fs = std::filesystem;

namespace {

// A download may take long, but not for ever: a program that hangs gives
// its job thread back after this. Its output is a few lines.
constexpr auto kDownloadTimeLimit = std::chrono::hours(6);
constexpr std::size_t kDownloadOutputLimit = std::size_t{4} << 20;

// Works byte by byte, so a colon becomes one underscore and a two-byte UTF-8 letter becomes two:
// "srv:80" gives "srv_80".
std::string host_folder_name(std::string_view host) {
  std::string out;
  for (const char c : host) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.';
    out += kept ? c : '_';
  }
  return out;
}

// Decides whether one piece of a server path may become a local folder or file name. "." and ".."
// would move within the tree instead of naming something, and a colon has a special meaning in
// Windows paths.
bool is_plain_name(std::string_view piece) {
  if (piece.empty() || piece == "." || piece == "..") return false;
  return std::ranges::none_of(piece, [](char c) {
    // Where char is signed, bytes of UTF-8 letters are negative and would pass for control
    // characters without this cast, so Cyrillic names would be rejected.
    const auto u = static_cast<unsigned char>(c);
    return c == ':' || u < 0x20 || u == 0x7F;
  });
}

// Gives 0 both for an empty file and for one that cannot be measured, so callers cannot tell the
// two apart.
std::uint64_t file_length(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

bool is_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

std::string path_text(const fs::path& path) { return to_valid_utf8_lossy(path.string()); }

// Finds the first line that starts with "RESULT " and returns the rest of it. A Windows line end
// is removed, and a last line without a newline is read too: "a\nRESULT {}" gives "{}".
std::optional<std::string> result_line(std::string_view out) {
  std::size_t start = 0;
  while (start <= out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string_view::npos) end = out.size();
    std::string_view line = out.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() >= 7 && line.starts_with("RESULT ")) return std::string(line.substr(7));
    // After the last line `end` equals the size, so this step goes one past it and ends the loop.
    start = end + 1;
  }
  return std::nullopt;
}

PluginProcess download_process(const fs::path& program, std::vector<std::string> args) {
  PluginProcess process;
  process.program = program;
  process.args = std::move(args);
  process.time_limit = kDownloadTimeLimit;
  return process;
}

// WEXITSTATUS has a meaning only after WIFEXITED holds, so the order of these tests matters. A
// program ended by a signal does not count as zero.
bool exited_zero(const CapturedProcess& run) {
  return run.ended == CapturedProcess::Ended::Exited && WIFEXITED(run.wait_status) &&
         WEXITSTATUS(run.wait_status) == 0;
}

}  // namespace

// Maps a server path to a cache file, one tree per host and year. Pieces that are not plain names
// are dropped, not refused: for host "srv" and year 2021, "Folder/../House" becomes
// srv_2021/Folder/House.rvt.
std::optional<fs::path> revit_server_cache_path(const fs::path& data_dir,
                                                const RevitServerProfile& profile,
                                                std::uint32_t year, std::string_view model_path) {
  fs::path path = data_dir / "revit-server-cache" /
                  (host_folder_name(profile.host) + "_" + std::to_string(year));
  std::string last;
  std::size_t start = 0;
  while (start <= model_path.size()) {
    std::size_t end = model_path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = model_path.size();
    const std::string_view piece = model_path.substr(start, end - start);
    if (is_plain_name(piece)) {
      // A name is added to the path only once a later one turns up. The final piece is thus held
      // back as the file name, where the extension can still be added.
      if (!last.empty()) path /= last;
      last = std::string(piece);
    }
    start = end + 1;
  }
  if (last.empty()) return std::nullopt;
  // The search starts at the second character, so a leading dot does not count as an extension:
  // ".a" becomes ".a.rvt", while "House.v2" stays as it is.
  if (last.find('.', 1) == std::string::npos) last += ".rvt";
  return path / last;
}

std::optional<fs::path> find_rs_bridge() {
  return find_helper_program("DORVEK_RS_BRIDGE", {"dorvek-rs-bridge.exe", "dorvek-rs-bridge",
                                                  "tools/dorvek-rs-bridge.exe"});
}

std::optional<fs::path> find_revit_server_tool(std::uint32_t year) {
  constexpr std::string_view kTool = "RevitServerToolCommand\\RevitServerTool.exe";
  if (auto tool = autodesk_revit_file(year, kTool)) return tool;
  // Without a tool of the wanted year, the newest other installation is taken, so the tool
  // returned may belong to a different year.
  for (std::uint32_t y = kNewestServerYear; y >= kOldestServerYear; --y)
    if (auto tool = autodesk_revit_file(y, kTool)) return tool;
  return std::nullopt;
}

// The exit status and the target file alone decide success; the RESULT line only adds details. On
// failure the text comes from the reply's "error", then from stderr, then from stdout.
BridgeOutcome read_bridge_outcome(bool exited_zero, bool target_exists, std::string_view out,
                                  std::string_view err, const fs::path& target) {
  const std::optional<std::string> line = result_line(out);
  std::optional<json::JsonValue> reply;
  if (line) {
    // A line that does not parse is treated like no line at all, so a download that worked is not
    // lost over its report.
    if (auto parsed = json::parse<json::JsonValue>(*line)) reply = std::move(*parsed);
  }
  const auto member = [&](std::string_view key) -> const json::JsonValue* {
    return reply ? reply->find(key) : nullptr;
  };
  if (exited_zero && target_exists) {
    DownloadResult result{.path = target, .method = "net.tcp", .size = file_length(target)};
    if (const json::JsonValue* method = member("method"); method && method->as_string())
      result.method = *method->as_string();
    if (const json::JsonValue* streams = member("streams"); streams && streams->as_u64())
      result.streams = *streams->as_u64();
    return {.result = std::move(result), .failure = {}};
  }
  if (const json::JsonValue* error = member("error"); error && error->as_string())
    return {.result = std::nullopt, .failure = *error->as_string()};
  const std::string_view err_text = trim_unicode_whitespace(err);
  return {.result = std::nullopt,
          .failure = std::string(err_text.empty() ? trim_unicode_whitespace(out) : err_text)};
}

std::expected<DownloadResult, std::string> download_revit_server_model(
    const fs::path& data_dir, const RevitServerProfile& profile, std::uint32_t year,
    std::string_view model_path) {
  const std::optional<fs::path> target =
      revit_server_cache_path(data_dir, profile, year, model_path);
  if (!target)
    return std::unexpected(tr_format("Некорректный путь модели на сервере: {0}", model_path));
  std::error_code error;
  fs::create_directories(target->parent_path(), error);
  const std::string host(trim_unicode_whitespace(profile.host));
  const std::string accelerator(trim_unicode_whitespace(profile.accelerator));
  // Looked up before the bridge runs because the bridge is told about it as its fallback; the same
  // tool is run directly further down if the bridge fails.
  const std::optional<fs::path> tool = find_revit_server_tool(year);

  std::string bridge_failure;
  if (const std::optional<fs::path> bridge = find_rs_bridge()) {
    std::vector<std::string> args{"download",
                                  "--host",
                                  host,
                                  "--port",
                                  std::to_string(profile.tcp_port),
                                  "--year",
                                  std::to_string(year),
                                  "--model",
                                  std::string(model_path),
                                  "--out",
                                  path_text(*target)};
    if (!accelerator.empty()) args.insert(args.end(), {"--accelerator", accelerator});
    if (tool) args.insert(args.end(), {"--fallback-tool", path_text(*tool)});
    auto run =
        run_captured_process(download_process(*bridge, std::move(args)), kDownloadOutputLimit);
    if (!run) {
      bridge_failure = tr_format("Не удалось запустить dorvek-rs-bridge: {0}", run.error());
    } else {
      BridgeOutcome outcome =
          read_bridge_outcome(exited_zero(*run), is_file(*target), run->out, run->err, *target);
      if (outcome.result) return std::move(*outcome.result);
      // The reason is kept rather than returned, as the tool may still succeed. It is reported
      // only when there is no tool to try.
      bridge_failure = std::move(outcome.failure);
    }
  }
  if (!tool) {
    if (!bridge_failure.empty()) return std::unexpected(bridge_failure);
    return std::unexpected(std::string(
        tr("Не найден модуль dorvek-rs-bridge.exe (и RevitServerTool.exe не установлен). "
           "Соберите DorVek.RevitServerBridge.")));
  }
  std::string server_path(model_path);
  // The tool gets the path with backslashes, "Folder\House" for "Folder/House", while the bridge
  // got it as the caller wrote it.
  std::ranges::replace(server_path, '/', '\\');
  std::vector<std::string> args{"createLocalRVT",   server_path, "-s", host, "-d",
                                path_text(*target), "-o"};
  if (!accelerator.empty()) args.insert(args.end(), {"-a", accelerator});
  auto run = run_captured_process(download_process(*tool, std::move(args)), kDownloadOutputLimit);
  if (!run) return std::unexpected(tr_format("Ошибка запуска RevitServerTool: {0}", run.error()));
  // The newline keeps the end of one stream from joining the start of the other when the text is
  // searched for "ERROR:".
  const std::string output = run->out + "\n" + run->err;
  const std::uint64_t size = file_length(*target);
  // The tool is judged by its text and by a file that is not empty; its exit status is not
  // consulted, unlike the bridge's.
  if (output.find("ERROR:") == std::string::npos && is_file(*target) && size > 0)
    return DownloadResult{.path = *target, .method = "RevitServerTool", .size = size, .streams = 0};
  return std::unexpected(
      tr_format("RevitServerTool не смог скачать модель: {0}", trim_unicode_whitespace(output)));
}

}  // namespace dorvek
