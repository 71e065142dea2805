/*
 * Turns any text into a file name to suggest. Characters are replaced first, then the ends are
 * trimmed and the fallback applied, so that the device name check sees the name as it will be
 * written.
 */
#include "src/files/file_name.hpp"

#include <array>

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"

namespace dorvek {
namespace {

bool is_forbidden(char32_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  constexpr std::u32string_view kForbidden = U"<>:\"/\\|?*";
  return kForbidden.find(c) != std::u32string_view::npos;
}

bool is_reserved_device_name(std::string_view base) {
  std::string upper;
  for (char c : base) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  for (std::string_view name : {"CON", "PRN", "AUX", "NUL"}) {
    if (upper == name) return true;
  }
  // Exactly four characters, so "LPT10" and "console" are not reserved.
  if (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT"))) {
    return upper[3] >= '1' && upper[3] <= '9';
  }
  return false;
}

}  // namespace

std::string sanitize_file_name(std::string_view name, std::string_view extension) {
  std::string cleaned;
  cleaned.reserve(name.size());
  std::size_t pos = 0;
  while (pos < name.size()) {
    std::size_t start = pos;
    auto c = decode_utf8(name, pos);
    if (!c) {
      cleaned += '_';  // a byte that is no character cannot be part of a name
      // Restarting one byte after `start` keeps the loop moving, and each undecodable byte costs
      // one underscore.
      pos = start + 1;
    } else if (is_forbidden(*c)) {
      cleaned += '_';
    } else {
      cleaned.append(name.substr(start, pos - start));
    }
  }
  std::string result(trim_unicode_whitespace(cleaned));
  while (!result.empty() && (result.back() == '.' || result.back() == ' ')) result.pop_back();
  if (result.empty()) result = tr("Проект");
  // Without a dot, find gives npos and the whole name is compared. "Com3.plan" is compared as
  // "Com3" and becomes "_Com3.plan".
  std::string_view base = std::string_view(result).substr(0, result.find('.'));
  std::string file = is_reserved_device_name(base) ? "_" + result : result;
  file += '.';
  file += extension;
  return file;
}

}  // namespace dorvek
