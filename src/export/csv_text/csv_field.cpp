#include "src/export/csv_text/csv_field.hpp"

namespace dorvek {

void append_csv_field(std::string& out, std::string_view text) {
  if (text.find_first_of(";\"\n\r") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string csv_field(std::string_view text) {
  std::string out;
  append_csv_field(out, text);
  return out;
}

}  // namespace dorvek
