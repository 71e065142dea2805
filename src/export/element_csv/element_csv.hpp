#pragma once

// The element list of the open model for spreadsheet programs: one row per
// element (id, category, name, level, position in millimetres), separated
// by semicolons, UTF-8 with a byte-order mark so that spreadsheet programs
// read the Russian texts as such.

#include <string>

#include "src/model/model.hpp"

namespace dorvek {

// The whole file. Only reads the model; cannot fail.
std::string write_elements_csv(const Model& model);

}  // namespace dorvek
