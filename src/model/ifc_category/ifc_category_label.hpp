#pragma once

// The category group of an element's IFC class: one of a fixed set of
// Russian labels ("Стены", "Двери", ..., "Обобщённые модели") that lists,
// filters, views, exports and reports group and label elements by. The
// labels are static texts; callers translate them where they show them.

#include <cstdint>
#include <string_view>

namespace dorvek {

// Leading "IFC" repetitions are stripped (case-sensitive), then the class is
// matched by prefix or whole name. Allocates nothing; never fails.
std::string_view category_label_for_ifc_class(std::string_view ifc_class);

// The Revit built-in category a mesh of this IFC class (upper case, matched
// whole and case-sensitively) takes when it is written as a native
// DirectShape; every other class is a generic model (OST_GenericModel).
std::int64_t ifc_class_to_category(std::string_view ifc_class);

}  // namespace dorvek
