#pragma once

// The project information of a Revit project is one element the model does
// not place: its parameters are kept as overrides of its id and written
// into its own record by the save. Whether such an edit can be saved is
// known when it is made, from what the open file's record holds.

#include <optional>
#include <string>

#include "src/model/model.hpp"

namespace dorvek {

// Whether `id` is the project information element of the open file.
bool is_project_info_element(const Model& model, ElementId id);

// Why a parameter edit of the project information cannot be written into
// the file (translated), or none; none for every other element. The save
// refuses exactly these edits, so the edit refuses them first.
std::optional<std::string> project_info_edit_refusal(const Model& model, const edit::SetParam& c);

}  // namespace dorvek
