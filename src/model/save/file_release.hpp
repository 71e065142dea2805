#pragma once

// The Revit release that saved a file, as its file information says: what
// a file picked as a template or as another release's copy is taken to be.

#include <cstdint>
#include <expected>
#include <string>

#include "quelmar/base/shared_bytes.hpp"

namespace dorvek {

// The release year, or the reading layer's text for bytes that are no
// Revit file (a damaged one, or one without file information).
std::expected<std::uint32_t, std::string> saved_release(const quelmar::SharedBytes& bytes);

}  // namespace dorvek
