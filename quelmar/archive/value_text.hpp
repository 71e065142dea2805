#pragma once

// The structural text form of decoded archive data, for logs and the odd
// message: the variant or type name, then its fields by name in declaration
// order. Meant for people reading a trace, not for parsing.

#include <string>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/decoded_record.hpp"

namespace quelmar {

std::string to_debug_text(const ArchiveValue& value);
std::string to_debug_text(const Object& object);
std::string to_debug_text(const ObjectField& field);
std::string to_debug_text(const DecodeError& error);

}  // namespace quelmar
