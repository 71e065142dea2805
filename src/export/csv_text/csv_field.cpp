#include "src/export/csv_text/csv_field.hpp"

namespace dorvek {

namespace {

// One pass over the bytes: the library's find_first_of looks each byte up
// in the set with a call of its own, which was a third of a CSV export.
bool needs_quotes(std::string_view text) {
  for (const char c : text)
    if (c == ';' || c == '"' || c == '\n' || c == '\r') return true;
  return false;
}

}  // namespace

void append_csv_field(std::string& out, std::string_view text) {
  if (!needs_quotes(text)) {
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
