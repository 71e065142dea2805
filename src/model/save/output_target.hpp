#pragma once

// Whether a file the editor makes from the open project (a copy, a
// transfer into another release) may be written to the path the user
// chose: never over the open project's own file, through a link, or into a
// file made read-only.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "src/model/model.hpp"

namespace dorvek {

// Why `target` may not take the new file, as a text for the user: the
// open project's file (`own_file_text`; compared by the files the paths
// reach, and component by component for one that does not exist yet), a
// link, or a file whose owner may not write it. None when it may.
std::optional<std::string> separate_output_refusal(const Model& model,
                                                   const std::filesystem::path& target,
                                                   std::string_view own_file_text);

}  // namespace dorvek
