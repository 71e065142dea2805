#pragma once

// The character map of a font file, for writers that embed the font and must
// refuse text it cannot show.
//
// FreeType stays inside the source file: callers see only this handle.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

namespace dorvek {

// A font opened from its file bytes (TrueType, OpenType or a collection, whose
// first face is used) with its Unicode character map selected. The bytes are
// copied, so the caller's buffer may go at once. Not for concurrent use: one
// thread at a time may ask a map (each writer opens its own).
class FontCharMap {
 public:
  // The interface's error text for bytes that are not a font FreeType reads.
  static std::expected<FontCharMap, std::string> open(std::span<const std::uint8_t> bytes);

  FontCharMap(FontCharMap&&) noexcept;
  FontCharMap& operator=(FontCharMap&&) noexcept;
  ~FontCharMap();

  struct Face;

 private:
  explicit FontCharMap(std::unique_ptr<Face> face);
  std::unique_ptr<Face> face_;

  friend bool font_maps_char(const FontCharMap& font, char32_t character);
};

// True when the font's Unicode character map gives a real glyph for the
// character: not the missing-glyph glyph 0 and not an index past the font's
// glyphs. A font without a Unicode map, a surrogate and a value past U+10FFFF
// map nothing.
bool font_maps_char(const FontCharMap& font, char32_t character);

}  // namespace dorvek
