#pragma once

// A refusal of the Revit library as the user reads it: the library words
// its refusals in English (they are part of its behaviour, and support
// reads them), while the editor speaks the user's language.

#include <string>

#include "quelmar/base/error.hpp"

namespace dorvek {

// The translated sentence for a refusal the editor knows (by kind and
// text; a text's variable parts, such as a roof's kind or an id, match any
// run of characters), followed by the library's own display in parentheses:
// "… (Malformed data: …)". A refusal the editor does not know, and any
// refusal in the English interface, is the library's display as it is.
std::string library_refusal_text(const quelmar::RvtError& error);

}  // namespace dorvek
