#pragma once

// A count written in a point file's text header (a PLY element's count, an
// NPY shape's dimension): decimal digits with an optional leading '+', the
// whole text and nothing else, within 64 bits.

#include <cstdint>
#include <optional>
#include <string_view>

namespace dorvek {

std::optional<std::uint64_t> read_header_count(std::string_view text);

}  // namespace dorvek
