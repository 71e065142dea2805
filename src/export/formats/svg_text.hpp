#pragma once

// Text placed into an SVG document as element content.

#include <string>
#include <string_view>

namespace dorvek {

// `&`, `<` and `>` replaced by their entities (the ampersand first, so the
// entities written for the others are not escaped again). Quotes stay: the
// result is for element content, never for an attribute value.
std::string escape_svg_text(std::string_view text);

}  // namespace dorvek
