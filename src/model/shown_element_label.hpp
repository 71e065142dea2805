#pragma once

#include <cstdint>
#include <string>

namespace dorvek {

struct Model;
using ElementId = std::int64_t;

// An element's label as the window shows it: the model's label keeps the
// category's key (searches and filters compare keys), the window names the
// category in the language chosen now. Empty for an id no element map holds.
std::string shown_element_label(const Model& model, ElementId id);

}  // namespace dorvek
