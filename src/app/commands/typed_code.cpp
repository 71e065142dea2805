/*
 * Turns typed characters into commands by looking up the last two letters collected. The buffer is
 * UTF-8 and is decoded before it is cut, since a Cyrillic letter takes two bytes and a cut by
 * bytes could split it. Feeding does not check the pause since the last letter, so the caller must
 * expire the buffer first, with the same time.
 */
#include "src/app/commands/typed_code.hpp"

#include <vector>

#include "src/app/commands/command_codes.hpp"
#include "src/i18n/unicode_text.hpp"

namespace dorvek::commands {
namespace {

// Letters of the scripts a keyboard layout types (Latin, Greek, Cyrillic);
// digits, spaces and signs are no part of a code.
bool is_letter(char32_t c) {
  if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) return true;
  // Skips the multiplication and division signs, which stand among the Latin letters.
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  if (c >= 0x386 && c <= 0x3FF) return c != 0x387;
  return c >= 0x400 && c <= 0x4FF && !(c >= 0x482 && c <= 0x489);
}

char32_t to_upper(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;  // а..я
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;  // ѐ..џ, among them ё
  // Final sigma stays as it is: 0x3C2 - 0x20 would give 0x3A2, which is no character.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  return c;
}

std::vector<char32_t> decode(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t pos = 0; pos < text.size();) {
    if (const std::optional<char32_t> c = decode_utf8(text, pos)) out.push_back(*c);
    else break;
  }
  return out;
}

std::string encode(const char32_t* begin, const char32_t* end) {
  std::string out;
  for (const char32_t* c = begin; c != end; ++c) append_utf8(out, *c);
  return out;
}

}  // namespace

void expire_typed_code(TypedCode& code, double now) {
  if (code.time && now - *code.time > kTypedCodeTimeoutSeconds) {
    code.letters.clear();
    code.time.reset();
  }
}

std::optional<Command> feed_typed_code(TypedCode& code, std::u32string_view typed, double now) {
  std::string added;
  for (const char32_t c : typed)
    if (is_letter(c)) append_utf8(added, to_upper(c));
  // Returns before the time is renewed, so digits and signs do not prolong a started code.
  if (added.empty()) return std::nullopt;
  code.letters += added;
  code.time = now;
  const std::vector<char32_t> letters = decode(code.letters);
  const std::size_t from = letters.size() > 2 ? letters.size() - 2 : 0;
  const std::string last_two = encode(letters.data() + from, letters.data() + letters.size());
  if (std::optional<Command> command = command_for_shortcut_code(last_two)) {
    code.letters.clear();
    code.time.reset();
    return command;
  }
  // Two letters without a command stay, so that X, W, A can still end in WA; after Q, X, J only J
  // is kept.
  if (letters.size() >= 3) code.letters = encode(&letters.back(), letters.data() + letters.size());
  return std::nullopt;
}

}  // namespace dorvek::commands
