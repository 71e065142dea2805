#pragma once

// The fonts sheets are lettered in and the layout of their texts. The faces
// are the interface's: Inter, then DejaVu Sans, then Noto Sans CJK; each
// character takes the first face that maps it. Advances are the faces'
// unhinted ones scaled linearly, so a text measures the same at any size
// and on any target. A character no face maps is left out of the drawing
// and named in the block's `unmapped` list, never drawn as an empty box.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <cairo/cairo.h>

namespace dorvek::sheet_paint {

struct Point {
  double x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct PlacedGlyph {
  std::uint32_t face = 0;   // index into the fonts' faces
  std::uint32_t glyph = 0;  // the face's glyph index
  char32_t character = 0;
  double x = 0;  // the glyph's origin on its line's baseline, from the block's left edge
  std::uint32_t byte_begin = 0, byte_end = 0;  // its character in the line's text
};

struct TextLine {
  std::string text;     // UTF-8, what the line shows (invalid bytes as U+FFFD)
  double baseline = 0;  // from the block's top edge
  double width = 0;
  std::vector<PlacedGlyph> glyphs;
};

struct TextBlock {
  double size = 0;  // the em size, in target units
  double width = 0, height = 0;
  double line_height = 0;
  std::vector<TextLine> lines;
  // Characters no face maps, each once, in the order met.
  std::vector<char32_t> unmapped;
};

struct FontFaceFile {
  std::string name;
  std::filesystem::path path;
  int index = 0;  // in a collection
};

// The interface fonts as the system packages install them.
std::vector<FontFaceFile> interface_font_files();

class SheetFonts {
 public:
  // Faces that cannot be read are left out; none read is an error naming
  // the files tried.
  static std::expected<std::shared_ptr<const SheetFonts>, std::string> open(
      const std::vector<FontFaceFile>& files);
  // The interface fonts, opened once per process.
  static std::expected<std::shared_ptr<const SheetFonts>, std::string> interface_fonts();

  ~SheetFonts();
  SheetFonts(const SheetFonts&) = delete;
  SheetFonts& operator=(const SheetFonts&) = delete;

  // Lines break at line feeds, and with a wrap width also before a word
  // that would pass it (a word longer than the width stands alone).
  TextBlock layout(std::string_view text, double size,
                   std::optional<double> wrap_width = std::nullopt) const;

  std::size_t face_count() const;
  const std::string& face_name(std::size_t face) const;
  // The face as cairo draws it; it stays valid for as long as cairo holds
  // it, even past these fonts.
  cairo_font_face_t* cairo_face(std::size_t face) const;

  struct Faces;

 private:
  explicit SheetFonts(std::unique_ptr<Faces> faces);
  std::unique_ptr<Faces> faces_;
};

// "U+0E01 'ก'" for the reports that name an unmapped character.
std::string describe_character(char32_t character);

}  // namespace dorvek::sheet_paint
