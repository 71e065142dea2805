#include "src/export/formats/svg_text.hpp"

namespace dorvek {

std::string escape_svg_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass gives what replacing `&`, then `<`, then `>` over the whole
  // text gives: no replacement introduces a character a later one changes.
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace dorvek
