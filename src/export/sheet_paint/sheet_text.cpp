#include "src/export/sheet_paint/sheet_text.hpp"

#include <cairo/cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "src/i18n/unicode_text.hpp"

namespace dorvek::sheet_paint {
namespace {

// A FreeType library with the faces opened from it: cairo may keep a face
// past the fonts that made it (its font caches), so each face holds the
// library, and the last face released closes it.
struct Library {
  FT_Library handle = nullptr;
  std::mutex lock;  // FreeType opens and closes faces of one library one at a time
  ~Library() {
    if (handle) FT_Done_FreeType(handle);
  }
};

struct OwnedFace {
  std::shared_ptr<Library> library;
  FT_Face face = nullptr;
};

const cairo_user_data_key_t kFaceKey{};

void release_face(void* data) {
  auto* owned = static_cast<OwnedFace*>(data);
  {
    const std::lock_guard guard(owned->library->lock);
    FT_Done_Face(owned->face);
  }
  delete owned;
}

struct Metrics {
  double ascender = 0.8, descender = -0.2, line_gap = 0.0;  // per em
};

}  // namespace

namespace {

struct Mapped {
  std::uint32_t face = 0, glyph = 0;
  double advance = 0;  // per em
};

}  // namespace

struct SheetFonts::Faces {
  std::shared_ptr<Library> library;
  std::vector<std::string> names;
  std::vector<FT_Face> faces;             // read by the layout only
  std::vector<cairo_font_face_t*> cairo;  // one reference each
  std::vector<double> units_per_em;
  Metrics metrics;          // of the first face, for every line
  mutable std::mutex lock;  // FreeType faces serve one thread at a time
  // Each character's face, glyph and advance once looked up (none: no face
  // maps it): loading a glyph from its font costs far more than laying it
  // out, and a sheet's texts use few characters many times. Under `lock`.
  mutable std::unordered_map<char32_t, std::optional<Mapped>> mapped;
};

std::vector<FontFaceFile> interface_font_files() {
  return {
      {"Inter", "/usr/share/fonts/opentype/inter/Inter-Regular.otf", 0},
      {"DejaVuSans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0},
      {"NotoSansCJKsc", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2},
      {"NotoSansCJKkr", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 1},
  };
}

std::expected<std::shared_ptr<const SheetFonts>, std::string> SheetFonts::open(
    const std::vector<FontFaceFile>& files) {
  auto faces = std::make_unique<Faces>();
  faces->library = std::make_shared<Library>();
  if (FT_Init_FreeType(&faces->library->handle) != 0)
    return std::unexpected(std::string("FreeType does not start"));
  std::string tried;
  for (const FontFaceFile& file : files) {
    tried += (tried.empty() ? "" : ", ") + file.path.string();
    FT_Face face = nullptr;
    {
      const std::lock_guard guard(faces->library->lock);
      if (FT_New_Face(faces->library->handle, file.path.c_str(), file.index, &face) != 0) continue;
    }
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 || face->units_per_EM == 0) {
      const std::lock_guard guard(faces->library->lock);
      FT_Done_Face(face);
      continue;
    }
    // cairo sets sizes and loads glyphs on the face it draws with: it gets
    // a face of its own, which the layout never touches.
    FT_Face drawn = nullptr;
    {
      const std::lock_guard guard(faces->library->lock);
      if (FT_New_Face(faces->library->handle, file.path.c_str(), file.index, &drawn) != 0) {
        FT_Done_Face(face);
        continue;
      }
    }
    cairo_font_face_t* cairo_face = cairo_ft_font_face_create_for_ft_face(drawn, 0);
    auto* owned = new OwnedFace{faces->library, drawn};
    if (cairo_font_face_set_user_data(cairo_face, &kFaceKey, owned, release_face) !=
        CAIRO_STATUS_SUCCESS) {
      cairo_font_face_destroy(cairo_face);
      release_face(owned);
      const std::lock_guard guard(faces->library->lock);
      FT_Done_Face(face);
      continue;
    }
    if (faces->faces.empty()) {
      const double em = face->units_per_EM;
      faces->metrics = {face->ascender / em, face->descender / em,
                        std::max(0.0, (face->height - face->ascender + face->descender) / em)};
    }
    faces->names.push_back(file.name);
    faces->faces.push_back(face);
    faces->cairo.push_back(cairo_face);
    faces->units_per_em.push_back(face->units_per_EM);
  }
  if (faces->faces.empty()) return std::unexpected("no font could be read of " + tried);
  return std::shared_ptr<const SheetFonts>(new SheetFonts(std::move(faces)));
}

std::expected<std::shared_ptr<const SheetFonts>, std::string> SheetFonts::interface_fonts() {
  static const auto fonts = open(interface_font_files());
  return fonts;
}

SheetFonts::SheetFonts(std::unique_ptr<Faces> faces) : faces_(std::move(faces)) {}

SheetFonts::~SheetFonts() {
  // Each cairo face closes its FreeType face when cairo lets it go.
  for (cairo_font_face_t* face : faces_->cairo) cairo_font_face_destroy(face);
  const std::lock_guard guard(faces_->library->lock);
  for (FT_Face face : faces_->faces) FT_Done_Face(face);
}

std::size_t SheetFonts::face_count() const { return faces_->faces.size(); }
const std::string& SheetFonts::face_name(std::size_t face) const { return faces_->names.at(face); }
cairo_font_face_t* SheetFonts::cairo_face(std::size_t face) const { return faces_->cairo.at(face); }

TextBlock SheetFonts::layout(std::string_view text, double size,
                             std::optional<double> wrap_width) const {
  TextBlock block;
  block.size = std::isfinite(size) && size > 0 ? size : 0;
  const Metrics& m = faces_->metrics;
  block.line_height = (m.ascender - m.descender + m.line_gap) * block.size;
  const std::string shown = to_valid_utf8_lossy(text);
  const std::lock_guard guard(faces_->lock);

  auto map = [&](char32_t c) -> std::optional<Mapped> {
    const auto [known, added] = faces_->mapped.try_emplace(c);
    if (!added) return known->second;
    for (std::uint32_t f = 0; f < faces_->faces.size(); ++f) {
      FT_Face face = faces_->faces[f];
      const FT_UInt glyph = FT_Get_Char_Index(face, c);
      if (glyph == 0 || glyph >= static_cast<FT_UInt>(face->num_glyphs)) continue;
      if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) continue;
      // Unscaled: the advance in font units.
      known->second = Mapped{f, glyph, face->glyph->advance.x / faces_->units_per_em[f]};
      break;
    }
    return known->second;
  };

  TextLine line;
  auto finish_line = [&] {
    line.baseline = block.lines.size() * block.line_height + m.ascender * block.size;
    block.width = std::max(block.width, line.width);
    block.lines.push_back(std::move(line));
    line = TextLine{};
  };
  // The line's glyphs up to its last break opportunity, and where the
  // current word started (for wrapping before it).
  std::size_t word_glyph = 0, word_byte = 0;
  // No width, or one that is not a positive number, wraps nothing.
  const double wrap = wrap_width && std::isfinite(*wrap_width) && *wrap_width > 0
                          ? *wrap_width
                          : std::numeric_limits<double>::infinity();
  std::size_t pos = 0;
  while (pos < shown.size()) {
    const std::size_t start = pos;
    const char32_t c = decode_utf8(shown, pos).value_or(U'\uFFFD');
    if (pos == start) ++pos;  // cannot happen on valid text; never loop forever
    if (c == U'\n') {
      finish_line();
      word_glyph = word_byte = 0;
      continue;
    }
    if (c == U'\r') continue;
    const auto mapped = map(c);
    if (!mapped) {
      if (std::find(block.unmapped.begin(), block.unmapped.end(), c) == block.unmapped.end())
        block.unmapped.push_back(c);
      continue;
    }
    const double advance = mapped->advance * block.size;
    if (c != U' ' && line.width + advance > wrap && word_glyph > 0) {
      // Carry the current word to a new line.
      TextLine next;
      const double shift = word_glyph < line.glyphs.size() ? line.glyphs[word_glyph].x : line.width;
      next.text = line.text.substr(word_byte);
      for (std::size_t i = word_glyph; i < line.glyphs.size(); ++i) {
        PlacedGlyph g = line.glyphs[i];
        g.x -= shift;
        g.byte_begin -= static_cast<std::uint32_t>(word_byte);
        g.byte_end -= static_cast<std::uint32_t>(word_byte);
        next.glyphs.push_back(g);
      }
      next.width = line.width - shift;
      line.glyphs.resize(word_glyph);
      line.text.resize(word_byte);
      // The spaces before the word do not count in the broken line's width.
      while (!line.glyphs.empty() && line.glyphs.back().character == U' ') {
        line.text.resize(line.glyphs.back().byte_begin);
        line.glyphs.pop_back();
      }
      line.width = 0;
      if (!line.glyphs.empty()) {
        const PlacedGlyph& last = line.glyphs.back();
        line.width = last.x + map(last.character)->advance * block.size;
      }
      finish_line();
      line = std::move(next);
      word_glyph = 0;
      word_byte = 0;
    }
    PlacedGlyph glyph{mapped->face,
                      mapped->glyph,
                      c,
                      line.width,
                      static_cast<std::uint32_t>(line.text.size()),
                      0};
    append_utf8(line.text, c);
    glyph.byte_end = static_cast<std::uint32_t>(line.text.size());
    line.glyphs.push_back(glyph);
    line.width += advance;
    if (c == U' ') {
      word_glyph = line.glyphs.size();
      word_byte = line.text.size();
    }
  }
  finish_line();
  block.height = block.lines.size() * block.line_height;
  return block;
}

std::string describe_character(char32_t character) {
  std::string shown;
  append_utf8(shown, character);
  return fmt::format("U+{:04X} '{}'", static_cast<std::uint32_t>(character), shown);
}

}  // namespace dorvek::sheet_paint
