#pragma once

// Where the editor looks for the separate programs it hands work to (the
// Revit Server download bridge, the Revit add-in host), and the few places
// of a Windows machine those programs and Autodesk's own live in. On other
// systems the Windows places simply hold nothing: no Windows path is ever
// looked up as a file name of this system.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace dorvek {

// Whether this build runs on Windows, where Autodesk's programs and the
// .NET add-in host can run at all.
bool windows_interfaces_available();

// The folder of the running program, when the system says.
std::optional<std::filesystem::path> own_program_folder();

// The program named by the environment variable `variable` when that names an
// existing regular file, else the first of `beside` (relative to the running
// program's folder) that is one.
std::optional<std::filesystem::path> find_helper_program(
    const char* variable, std::initializer_list<std::string_view> beside);

// "C:\Program Files\Autodesk\Revit <year>\<relative>" when it exists; never
// on a system other than Windows.
std::optional<std::filesystem::path> autodesk_revit_file(std::uint32_t year,
                                                         std::string_view relative);

}  // namespace dorvek
