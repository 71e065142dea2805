#pragma once

// A new project's bytes from a template project: the template's own file
// with the project's name, number and client written into its ProjectInfo.
// Nothing else of the template changes, so the new file is as sound as the
// template is.

#include <cstdint>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"

namespace quelmar {

struct NewProjectSettings {
  std::string name;           // PROJECT_NAME when not empty
  std::string number;         // PROJECT_NUMBER when not empty
  std::string client_name;    // CLIENT_NAME when not empty
  std::uint32_t version = 0;  // the release year the template must have
};

// Refusals: the template's open and BasicFileInfo errors; MalformedData "the
// template is Revit {}, requested Revit {}"; those of
// `set_project_information` (a family has no project-owned ProjectInfo).
RvtResult<std::vector<std::uint8_t>> create_project_from_template(
    const std::vector<std::uint8_t>& template_bytes, const NewProjectSettings& settings);

}  // namespace quelmar
