#include "src/ui/drawable_text.hpp"

namespace dorvek {

std::string drawable_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // A four-byte sequence is the only form of a character past U+FFFF;
    // anything else (including bytes that are not UTF-8) passes unchanged.
    if (lead >= 0xF0 && lead <= 0xF4 && i + 4 <= text.size()) {
      i += 4;
      if (i < text.size() && text[i] == ' ') ++i;
      continue;
    }
    out += text[i++];
  }
  return out;
}

}  // namespace dorvek
