#pragma once

// Reply framing of the local Revit bridge: where the HTTP headers end.

#include <cstdint>
#include <optional>
#include <span>

namespace dorvek {

// Index of the first byte of the first CR LF CR LF, or none (a reply whose
// headers end with LF LF only has no header end).
std::optional<std::size_t> find_header_end(std::span<const std::uint8_t> bytes);

}  // namespace dorvek
