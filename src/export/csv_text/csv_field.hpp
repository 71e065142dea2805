#pragma once

#include <string>
#include <string_view>

namespace dorvek {

// The text, or, when it holds ";", a double quote, a line feed or a carriage
// return, the text between double quotes with each double quote doubled.
std::string csv_field(std::string_view text);
// The same field appended to `out`, for writers that build one long text.
void append_csv_field(std::string& out, std::string_view text);
// Whether the text must stand between quotes as a field.
bool csv_field_needs_quotes(std::string_view text);

}  // namespace dorvek
