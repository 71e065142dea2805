#include "src/export/element_csv/element_csv.hpp"

#include <charconv>
#include <cmath>

#include "quelmar/base/units.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"

namespace dorvek {

namespace {

using quelmar::kMillimetresPerFoot;

// A semicolon inside a name would start a new column and a line break a new
// row, so they become a comma and a space. A text holding a double quote is
// quoted, its quotes doubled: unquoted, a reader takes a leading quote for
// the start of a quoted field and swallows the rows after it. Every other
// text stays unquoted, as files written before read. The file is UTF-8: a
// malformed sequence becomes U+FFFD, or a strict reader refuses the file.
void append_field_text(std::string& out, std::string_view given) {
  const std::string repaired = is_valid_utf8(given) ? std::string() : to_valid_utf8_lossy(given);
  const std::string_view text = repaired.empty() ? given : repaired;
  const bool quoted = text.find('"') != std::string_view::npos;
  if (quoted) out.push_back('"');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c == ';' ? ',' : c == '\n' || c == '\r' ? ' ' : c);
  }
  if (quoted) out.push_back('"');
}

// The shortest decimal that reads back to the same value, never in exponent
// form (a spreadsheet would read 1e+21 as text).
void append_number(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  char buffer[400];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error == std::errc()) out.append(buffer, end);
}

}  // namespace

std::string write_elements_csv(const Model& model) {
  std::string out = "\xEF\xBB\xBF";
  out += "Id;";
  out += tr("Категория");
  out += ';';
  out += tr("Имя");
  out += ';';
  out += tr("Уровень");
  out += ";X;Y;Z\n";
  for (const auto& [id, element] : model.elements) {
    out += std::to_string(id);
    out += ';';
    out += tr_text(std::string(category_label_for_ifc_class(element.ifc)).c_str());
    out += ';';
    append_field_text(out, element.name);
    out += ';';
    if (const Level* level = model.level_of_element(element)) append_field_text(out, level->name);
    const double x = element.insert ? (*element.insert)[0] : element.lo[0];
    const double y = element.insert ? (*element.insert)[1] : element.lo[1];
    const double z = element.insert ? (*element.insert)[2] : element.lo[2];
    for (double coordinate : {x, y, z}) {
      out += ';';
      append_number(out, coordinate * kMillimetresPerFoot);
    }
    out += '\n';
  }
  return out;
}

}  // namespace dorvek
