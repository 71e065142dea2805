/*
 * Scans a path byte by byte and words a refusal at the first control character it meets.
 */
#include "src/files/outside_path.hpp"

#include <fmt/format.h>

#include "src/i18n/tr.hpp"

namespace dorvek {

std::optional<std::string> outside_path_refusal(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    // Above any code the scan can find, so U+0000 is not mistaken for none.
    unsigned code = 0x100;  // none
    if (byte < 0x20 || byte == 0x7F) {
      code = byte;
    } else if (byte == 0xC2 && at + 1 < text.size()) {
      // U+0080..U+009F are C2 80..C2 9F in UTF-8.
      const auto next = static_cast<unsigned char>(text[at + 1]);
      // C2 85 is reported as U+0085 at the offset of the C2; C2 A0 lies outside the range and
      // passes.
      if (next >= 0x80 && next <= 0x9F) code = next;
    }
    if (code == 0x100) continue;
    return tr_format("Путь содержит управляющий символ {0} (байт {1}); выберите другой путь.",
                     fmt::format("U+{:04X}", code), at);
  }
  return std::nullopt;
}

}  // namespace dorvek
