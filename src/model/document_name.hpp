#pragma once

// The display name of a read document: what the window title, the project
// browser and the exports call it.

#include <optional>
#include <string>
#include <string_view>

namespace dorvek {

// The project information's name when the user gave one (not blank, and not
// the placeholder Revit's templates put there, such as "Project Name");
// else, for a project, the building model's project name (the document's
// title, else the file stem) unless it looks like a path or a file name;
// else, for a document of a known kind, the stem of the given name's last
// component (a family's stored title names one of its types, not the
// family); else the given name itself.
std::string document_display_name(const std::optional<std::string>& project_info_name,
                                  const std::optional<std::string>& project_name,
                                  const std::optional<std::string>& kind, std::string_view given);

// Whether a project information name is a template's unchanged placeholder.
bool is_placeholder_project_name(std::string_view name);

}  // namespace dorvek
