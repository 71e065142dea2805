#pragma once

// A starter plug-in project written into an empty folder: the nine files of
// the template. The project belongs to the user; the editor never reads it
// back. Either every file is written or none is left behind.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace dorvek {

// Creates `path` (it must not exist yet) holding `text`; the system's error
// text on failure.
using ProjectFileWriter =
    std::function<std::expected<void, std::string>(const std::filesystem::path&, std::string_view)>;

// Writes the project into `directory` (created with its parents when
// missing; it must hold nothing, hidden files included). The texts of the
// failures are untranslated; a failed file's message names it.
std::expected<void, std::string> create_plugin_project(std::string_view directory);
std::expected<void, std::string> create_plugin_project(std::string_view directory,
                                                       const ProjectFileWriter& write_file);

// The writer `create_plugin_project` uses: exclusive creation, the whole
// text written, interrupted writes retried.
std::expected<void, std::string> write_new_file(const std::filesystem::path& path,
                                                std::string_view text);

}  // namespace dorvek
