/*
 * Turns a package folder into a checked manifest, stopping at the first failure and handing its
 * message up as the error. The checks run from the outside in: folder and file are inspected
 * without following links, the bytes are read under a bound, stripped of a byte-order mark and
 * parsed, and then the content rules are applied to the package and its commands. No state
 * outlives a call.
 */
#include "src/plugins/manifest_reader.hpp"

#include <cerrno>
#include <fstream>
#include <set>
#include <system_error>
#include <vector>

#include "src/i18n/unicode_text.hpp"
#include "src/plugins/plugin_commands.hpp"
#include "src/plugins/plugin_paths.hpp"

namespace dorvek {

namespace fs = std::filesystem;

namespace {

// The stream library leaves the reason in errno on this platform; the
// fallback covers a library that does not.
std::string system_error_text(int error, std::errc fallback) {
  return error != 0 ? std::error_code(error, std::generic_category()).message()
                    : std::make_error_code(fallback).message();
}

bool is_blank(std::string_view text) { return trim_unicode_whitespace(text).empty(); }

std::expected<std::vector<std::uint8_t>, std::string> read_bounded(const fs::path& path) {
  // Cleared first so that a nonzero value after a failure is not left over from an earlier,
  // unrelated call; zero selects the fallback text.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(system_error_text(errno, std::errc::permission_denied));
  // One byte past the bound tells a file that grew since it was measured.
  std::vector<std::uint8_t> bytes(kMaxPluginManifestBytes + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return std::unexpected(system_error_text(errno, std::errc::io_error));
  // A file shorter than the buffer sets eof and fail but not bad, so gcount gives the real length.
  // A result of 262145 bytes means the bound was passed, and the caller refuses it.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::expected<void, std::string> check_commands(const fs::path& folder,
                                                const PluginManifest& manifest) {
  if (manifest.commands.empty() || manifest.commands.size() > 128) {
    return std::unexpected(std::string("Манифест должен содержать от 1 до 128 команд."));
  }
  // Holds views into the ids of the const manifest, so nothing is copied and the views stay valid
  // for the whole loop.
  std::set<std::string_view> seen;
  for (const PluginCommand& command : manifest.commands) {
    // The id is checked before anything else, so the later messages quote only an id that passed.
    if (auto valid = validate_plugin_id(command.id); !valid) return valid;
    if (!seen.insert(command.id).second) {
      return std::unexpected("Повторяется команда " + command.id + ".");
    }
    if (is_blank(command.title) || command_args_have_nul(command.args)) {
      return std::unexpected("Некорректное название или аргументы команды " + command.id + ".");
    }
    // Resolved only as a check: the path found is dropped and the manifest keeps the relative
    // text.
    if (auto exe = resolve_command_executable(folder, command.executable); !exe) {
      return std::unexpected(exe.error());
    }
  }
  return {};
}

}  // namespace

std::expected<PluginManifest, std::string> read_plugin_manifest(const fs::path& package_folder) {
  auto folder = inspect_path_no_follow(package_folder);
  if (!folder) return std::unexpected(folder.error());
  if (folder->kind != PathKind::directory) {
    return std::unexpected("Ожидается папка плагина: " + path_display(package_folder));
  }
  const fs::path manifest_path = package_folder / kPluginManifestFileName;
  auto file = inspect_path_no_follow(manifest_path);
  if (!file) return std::unexpected(file.error());
  // Only a regular file is opened: a FIFO under the manifest's name would
  // block the reader.
  if (file->kind != PathKind::regular_file || file->size > kMaxPluginManifestBytes) {
    return std::unexpected("Ожидается файл " + std::string(kPluginManifestFileName) +
                           " размером до 256 КиБ.");
  }
  auto bytes = read_bounded(manifest_path);
  if (!bytes) return std::unexpected(bytes.error());
  if (bytes->size() > kMaxPluginManifestBytes) {
    return std::unexpected(std::string(kPluginManifestFileName) + " превышает 256 КиБ.");
  }
  std::span<const std::uint8_t> content(*bytes);
  // The JSON reader refuses a byte-order mark, so its three bytes are skipped here. The length
  // test must come first, as the file may be shorter than that.
  if (content.size() >= 3 && content[0] == 0xEF && content[1] == 0xBB && content[2] == 0xBF) {
    content = content.subspan(3);
  }
  auto manifest = parse_plugin_manifest(content);
  if (!manifest) {
    return std::unexpected(path_display(manifest_path) + ": " + manifest.error().display());
  }
  // Tested before the other content rules, so a manifest for another API version is reported as
  // such and not by a rule of version 1.
  if (manifest->api_version != 1) {
    return std::unexpected("Версия API " + std::to_string(manifest->api_version) +
                           " не поддерживается (ожидается 1).");
  }
  if (auto valid = validate_plugin_id(manifest->id); !valid) {
    return std::unexpected(valid.error());
  }
  if (is_blank(manifest->name) || is_blank(manifest->version)) {
    return std::unexpected(std::string("Манифест должен содержать название и версию плагина."));
  }
  if (auto commands = check_commands(package_folder, *manifest); !commands) {
    return std::unexpected(commands.error());
  }
  return std::move(*manifest);
}

}  // namespace dorvek
