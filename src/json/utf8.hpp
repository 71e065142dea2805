#pragma once

// UTF-8 well-formedness (no overlong forms, no surrogates, nothing past
// U+10FFFF): the reader checks every string with it, the writer every path.
// One check for the whole program: the library's.

#include "quelmar/base/utf8_check.hpp"

namespace dorvek::json {

using quelmar::is_valid_utf8;
using quelmar::utf8_sequence_length;

}  // namespace dorvek::json
