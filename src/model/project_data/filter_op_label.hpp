#pragma once

// The text a view filter rule's condition shows, in the view filters
// table and in the condition chooser of a new rule.

#include <string_view>

#include "src/model/project_data/view_filters.hpp"

namespace dorvek {

// Translated; lives as long as the program.
std::string_view filter_op_label(FilterOp op);

}  // namespace dorvek
