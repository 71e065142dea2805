#include "src/export/fonts/font_char_map.hpp"

#include <limits>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "src/i18n/tr.hpp"

namespace dorvek {

struct FontCharMap::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // FreeType reads the font from this buffer for as long as the face lives.
  std::vector<FT_Byte> bytes;
  bool has_unicode_map = false;

  Face() = default;
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  ~Face() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

FontCharMap::FontCharMap(std::unique_ptr<Face> face) : face_(std::move(face)) {}
FontCharMap::FontCharMap(FontCharMap&&) noexcept = default;
FontCharMap& FontCharMap::operator=(FontCharMap&&) noexcept = default;
FontCharMap::~FontCharMap() = default;

std::expected<FontCharMap, std::string> FontCharMap::open(std::span<const std::uint8_t> bytes) {
  auto failed = [] { return std::unexpected(std::string(tr("Не удалось прочитать шрифт."))); };
  if (bytes.empty() ||
      bytes.size() > static_cast<std::size_t>(std::numeric_limits<FT_Long>::max())) {
    return failed();
  }
  auto face = std::make_unique<Face>();
  // A library of its own per font: FreeType libraries are not shared across
  // threads, and writers open their fonts on whatever thread they run.
  if (FT_Init_FreeType(&face->library) != 0) {
    face->library = nullptr;
    return failed();
  }
  face->bytes.assign(bytes.begin(), bytes.end());
  if (FT_New_Memory_Face(face->library, face->bytes.data(),
                         static_cast<FT_Long>(face->bytes.size()), 0, &face->face) != 0) {
    face->face = nullptr;
    return failed();
  }
  // Labels are Unicode, so only a Unicode map counts; selected explicitly so
  // the answer never rests on whichever map FreeType left current.
  face->has_unicode_map = FT_Select_Charmap(face->face, FT_ENCODING_UNICODE) == 0;
  return FontCharMap(std::move(face));
}

bool font_maps_char(const FontCharMap& font, char32_t character) {
  if (!font.face_ || !font.face_->has_unicode_map) return false;
  if (character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) return false;
  const FT_UInt glyph = FT_Get_Char_Index(font.face_->face, character);
  // FreeType already answers 0 for an index past the glyph count; checked again
  // because a hostile map is exactly what this guards against.
  return glyph != 0 && static_cast<FT_Long>(glyph) < font.face_->face->num_glyphs;
}

}  // namespace dorvek
