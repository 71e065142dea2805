#pragma once

// Whether an opened Revit file is a family document (a family, .rfa, or a
// family template, .rft) rather than a project or project template. Revit
// writes the family's catalogue entry, the "PartAtom" stream, into every
// family document and into no project, so the contents tell, whatever the
// file was named.

#include <string_view>

#include "quelmar/container/reader.hpp"

namespace quelmar {

inline constexpr std::string_view kPartAtomStream = "PartAtom";

bool is_family_document(const RvtFile& file);

}  // namespace quelmar
