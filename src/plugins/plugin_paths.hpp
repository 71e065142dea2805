#pragma once

// The path rules every plug-in package is read under: identifiers that are
// safe as folder names on Windows, paths inspected without following links
// (a package must not reach outside its folder through one), and command
// executables kept inside their package.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace dorvek {

enum class PathKind : std::uint8_t { directory, regular_file, other };

struct PathAttributes {
  PathKind kind = PathKind::other;
  std::uintmax_t size = 0;  // of a regular file; 0 otherwise
};

// A package id, command id or installed folder name: 1 to 96 bytes of a-z,
// 0-9, ".", "_", "-", starting and ending with a letter or digit, without
// "..", and not a Windows device name.
std::expected<void, std::string> validate_plugin_id(std::string_view id);

// Whether one file-name component names a Windows device (con, nul.txt,
// com1, lpt²…); com0 and console do not.
bool is_reserved_device_name(std::string_view component);

// The path itself, a link not followed: a link is refused by name, a path
// that cannot be inspected (missing among others) gives "path: reason".
std::expected<PathAttributes, std::string> inspect_path_no_follow(
    const std::filesystem::path& path);

// The full path of the existing .exe that a command's `executable` names
// inside `package_folder`; every component is checked as written and every
// step on the way inspected, so neither "..", a rooted form nor a link can
// lead outside the package.
std::expected<std::filesystem::path, std::string> resolve_command_executable(
    const std::filesystem::path& package_folder, std::string_view executable);

// The path as text for messages (a Linux file name need not be UTF-8).
std::string path_display(const std::filesystem::path& path);

}  // namespace dorvek
