#pragma once

// Which IFC entity a Revit element becomes, by the name of its built-in
// category ("OST_Walls" -> "IFCWALL"). One table for the building model, its
// annotation pass and the editor's classification of elements.

#include <optional>
#include <string_view>

namespace quelmar {

// Exact, case-sensitive match of the whole name; none for every name the
// table does not list.
std::optional<std::string_view> ifc_class_for_category(std::string_view category_name);

}  // namespace quelmar
