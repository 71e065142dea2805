/*
 * Installs a plug-in package by copying it into a hidden folder beside the installed ones and then
 * renaming that folder to the plug-in's id. The manifest is read twice: in the source, to learn
 * the id, and again in the staged copy, whose contents are what becomes visible. Failures travel
 * up as message texts in std::expected, and a failed copy, second read or rename also has the
 * staging folder removed.
 */
#include "src/plugins/plugin_install.hpp"

#include <cerrno>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <stdio.h>

#include "src/files/outside_path.hpp"
#include "src/i18n/tr.hpp"
#include "src/plugins/manifest_reader.hpp"
#include "src/plugins/plugin_paths.hpp"
#include "src/plugins/plugin_registry.hpp"

namespace dorvek {

namespace fs = std::filesystem;

namespace {

std::string with_reason(const fs::path& path, const std::error_code& error) {
  return path_display(path) + ": " + error.message();
}

// Whether `inner` is `outer` or lies inside it, component by component.
bool is_within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    // An `inner` that runs out first is a parent, not a child: /a against /a/b gives false.
    // Comparing whole components also keeps /a/bc from counting as inside /a/b, which a text
    // prefix test would accept.
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

std::string random_suffix() {
  static constexpr std::string_view kChars =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  // Both bounds are inclusive, hence the size less one: 0 to 61 for 62 characters.
  std::uniform_int_distribution<std::size_t> pick(0, kChars.size() - 1);
  std::string out;
  for (int i = 0; i < 6; ++i) out.push_back(kChars[pick(device)]);
  return out;
}

std::expected<fs::path, std::string> create_staging_folder(const fs::path& plugins) {
  // A taken name is tried again with new characters; a real failure ends it.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const fs::path staging = plugins / (".install-" + random_suffix());
    std::error_code error;
    // create_directory gives false with no error set when a folder of that name exists; this is
    // what separates a taken name from a real failure.
    if (fs::create_directory(staging, error)) return staging;
    if (error) return std::unexpected(error.message());
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists).message());
}

// The staged package takes its final name only where nothing is: a plain
// rename would replace an empty folder another installation just made.
std::expected<void, std::string> rename_no_replace(const fs::path& from, const fs::path& to) {
  // RENAME_NOREPLACE makes the check and the rename one step in the kernel, failing with EEXIST
  // when `to` exists. A file system that does not support the flag gives an error as well, so the
  // install fails rather than falling back to a replacing rename.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return std::unexpected(std::error_code(errno, std::generic_category()).message());
  }
  return {};
}

// Fills the staging folder, checks the copy and gives it its final name. On failure `staging` is
// left as it is; removing it is the caller's job.
std::expected<PluginManifest, std::string> install_staged(const fs::path& package,
                                                          const fs::path& staging,
                                                          const fs::path& target,
                                                          const std::string& id) {
  if (auto copied = copy_plugin_package(package, staging); !copied) {
    return std::unexpected(copied.error());
  }
  auto staged = read_plugin_manifest(staging);
  if (!staged) return staged;
  // The source can change between the first read and the copy. `target` was built from the earlier
  // id, so a package with another id would end up under a folder name that is not its own.
  if (staged->id != id) {
    return std::unexpected(std::string(tr("Во время установки изменился идентификатор плагина.")));
  }
  if (auto renamed = rename_no_replace(staging, target); !renamed) {
    return std::unexpected(tr_format("Установка {0}: {1}", id, renamed.error()));
  }
  return staged;
}

}  // namespace

std::expected<void, std::string> copy_plugin_package(const fs::path& source,
                                                     const fs::path& target) {
  // Folders still to be copied, each paired with its destination. A pair is added only once its
  // destination has been created, so files can be copied into it directly. The list replaces
  // recursion, so a deep tree does not use up the call stack.
  std::vector<std::pair<fs::path, fs::path>> pending = {{source, target}};
  while (!pending.empty()) {
    const auto [from_folder, to_folder] = std::move(pending.back());
    pending.pop_back();
    std::error_code error;
    fs::directory_iterator entries(from_folder, error);
    if (error) return std::unexpected(with_reason(from_folder, error));
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
      const fs::path from = entries->path();
      const fs::path to = to_folder / from.filename();
      auto attributes = inspect_path_no_follow(from);
      if (!attributes) return std::unexpected(attributes.error());
      if (attributes->kind == PathKind::directory) {
        // An existing folder gives false without an error, so a reason has to be supplied for the
        // message.
        if (!fs::create_directory(to, error)) {
          if (!error) error = std::make_error_code(std::errc::file_exists);
          return std::unexpected(with_reason(to, error));
        }
        pending.emplace_back(from, to);
      } else if (attributes->kind == PathKind::regular_file) {
        if (!fs::copy_file(from, to, error)) return std::unexpected(with_reason(from, error));
      } else {
        // A FIFO or a device is no file to copy (reading a FIFO would wait).
        return std::unexpected(
            with_reason(from, std::make_error_code(std::errc::operation_not_supported)));
      }
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops as though the
    // folder were finished. Without this check a partly read folder would count as copied.
    if (error) return std::unexpected(error.message());
  }
  return {};
}

std::expected<PluginManifest, std::string> install_plugin_package(const fs::path& manifest_path,
                                                                  const fs::path& plugins_dir) {
  if (auto refused = outside_path_refusal(manifest_path.native()))
    return std::unexpected(std::move(*refused));
  if (manifest_path.filename() != kPluginManifestFileName) {
    return std::unexpected(
        tr_format("Выберите файл {0} из папки плагина.", kPluginManifestFileName));
  }
  // A bare file name has an empty parent path, which means the current folder.
  const fs::path package_folder =
      manifest_path.parent_path().empty() ? fs::path(".") : manifest_path.parent_path();
  // Reading comes before create_directories, so an unreadable package does not even leave a new
  // plugins folder behind.
  auto manifest = read_plugin_manifest(package_folder);
  if (!manifest) return manifest;
  std::error_code error;
  const fs::path package = fs::canonical(package_folder, error);
  if (error) return std::unexpected(error.message());
  fs::create_directories(plugins_dir, error);
  if (error) return std::unexpected(error.message());
  // Has to come before canonical, which would resolve a link and hide it. Only the last component
  // is tested; a link higher up in the path is accepted and resolved.
  if (auto inspected = inspect_path_no_follow(plugins_dir); !inspected) {
    return std::unexpected(inspected.error());
  }
  const fs::path plugins = fs::canonical(plugins_dir, error);
  if (error) return std::unexpected(error.message());
  // Both paths are canonical by now, so links and ".." cannot disguise the nesting. With the
  // package at /p and the plugins in /p/bin, the staging folder would lie in the tree being
  // copied.
  if (is_within(plugins, package)) {
    return std::unexpected(std::string(
        tr("Выберите отдельную папку пакета. В неё вложен каталог установленных плагинов.")));
  }
  const fs::path target = plugins / manifest->id;
  // symlink_status counts a dangling link as a taken name too. This check gives the readable
  // message; a name taken after it is still caught by rename_no_replace.
  if (fs::symlink_status(target, error).type() != fs::file_type::not_found && !error) {
    return std::unexpected(
        tr_format("Плагин {0} уже установлен в {1}.", manifest->id, path_display(target)));
  }
  auto staging = create_staging_folder(plugins);
  if (!staging) return std::unexpected(staging.error());
  auto installed = install_staged(package, *staging, target, manifest->id);
  // The result of the removal is ignored so that the caller gets the reason the installation
  // failed. After a success nothing is left under the staging name, since the rename moved it.
  if (!installed) fs::remove_all(*staging, error);  // a leftover stays hidden
  return installed;
}

std::expected<PluginManifest, std::string> install_plugin_package(const fs::path& manifest_path) {
  return install_plugin_package(manifest_path, plugins_directory());
}

std::expected<PluginManifest, std::string> install_picked_plugin_package(
    const fs::path& picked, const fs::path& plugins_dir) {
  // A link to a folder is not followed: the package is read as it lies.
  const auto attributes = inspect_path_no_follow(picked);
  // A failed inspection is not reported here: the path goes on as if it were a manifest, and the
  // checks in install_plugin_package produce the message.
  if (attributes && attributes->kind == PathKind::directory)
    return install_plugin_package(picked / kPluginManifestFileName, plugins_dir);
  return install_plugin_package(picked, plugins_dir);
}

}  // namespace dorvek
