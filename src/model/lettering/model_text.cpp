// Model lines and 3D model text: a 1 mm bar along a plan segment, and a
// text's glyph outlines laid flat on the level and extruded upward, each
// one authored element of class IFCANNOTATION with its own undo step.
//
// The font is read on every call: text is placed by hand, a few times a
// minute at most, and an unreadable font file is then reported when the
// user asks, not at start-up.

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "quelmar/base/units.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/edits/parametric_frame.hpp"
#include "src/model/lettering/lettering.hpp"
#include "src/model/lettering/model_text.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;

std::unexpected<std::string> refusal(std::string_view text) {
  return std::unexpected(std::string(tr(text)));
}

// These let unique_ptr release the FreeType handles on every early return of place_model_text.
struct LibraryCloser {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};

// FreeType's outline walk into the pen, scaled from font units to
// millimetres.
struct PenTarget {
  // Borrowed: the pen lives in the caller's loop for one glyph.
  OutlinePen* pen;
  float scale;
};

PenTarget& target(void* user) { return *static_cast<PenTarget*>(user); }

// FreeType calls these four during FT_Outline_Decompose, passing back the PenTarget as user.
// Returning 0 lets the walk go on; any other value would stop it with an error.
int move_to(const FT_Vector* to, void* user) {
  auto& t = target(user);
  t.pen->move_to(to->x * t.scale, to->y * t.scale);
  return 0;
}
int line_to(const FT_Vector* to, void* user) {
  auto& t = target(user);
  t.pen->line_to(to->x * t.scale, to->y * t.scale);
  return 0;
}
int conic_to(const FT_Vector* c, const FT_Vector* to, void* user) {
  auto& t = target(user);
  t.pen->quad_to(c->x * t.scale, c->y * t.scale, to->x * t.scale, to->y * t.scale);
  return 0;
}
int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto& t = target(user);
  t.pen->cubic_to(c1->x * t.scale, c1->y * t.scale, c2->x * t.scale, c2->y * t.scale,
                  to->x * t.scale, to->y * t.scale);
  return 0;
}

}  // namespace

// Takes plan millimetres and builds the bar in feet. Gives nothing for a coordinate that is not
// finite, for a segment shorter than 1e-6 mm, which has no usable direction, or when no frame is
// found for the level.
std::optional<ElementId> place_model_line(Model& model, std::size_t level, const PlanPoint& start,
                                          const PlanPoint& end) {
  if (!std::isfinite(start[0]) || !std::isfinite(start[1]) || !std::isfinite(end[0]) ||
      !std::isfinite(end[1]))
    return std::nullopt;
  if (!(std::hypot(end[0] - start[0], end[1] - start[1]) >= 1e-6)) return std::nullopt;
  auto f = parametric_frame(model, level, {start[0], start[1], end[0], end[1]});
  if (!f) return std::nullopt;
  // The level's height in feet for the mesh: 3048 mm becomes 10. The commit below gets its
  // position in millimetres again.
  const double e = f->e / kMillimetresPerFoot;
  MeshBuilder mesh;
  mesh_add_segment_box(mesh, {start[0] / kMillimetresPerFoot, start[1] / kMillimetresPerFoot},
                       {end[0] / kMillimetresPerFoot, end[1] / kMillimetresPerFoot}, e, e,
                       1 / kMillimetresPerFoot, 1 / kMillimetresPerFoot);
  return commit_mesh_element(model, std::move(mesh), level, "IFCANNOTATION", tr("Линия модели"),
                             {50, 60, 67, 255}, {start[0], start[1], f->e});
}

// Checks the input, loads the font, then extrudes glyph after glyph into one local mesh. The
// element is committed only after the last character, so a refusal midway drops the letters built
// so far and no partial text is placed.
std::expected<ElementId, std::string> place_model_text(Model& model, std::size_t level,
                                                       const PlanPoint& point,
                                                       std::string_view text, double size_mm,
                                                       double depth_mm) {
  // The limits are inclusive, and the negated comparisons also refuse a NaN.
  if (!std::isfinite(point[0]) || !std::isfinite(point[1]) || !(size_mm >= 10) ||
      !(size_mm <= 10000) || !(depth_mm >= 1) || !(depth_mm <= 1000))
    return refusal("Недопустимый размер или глубина текста.");
  const std::string_view trimmed = trim_unicode_whitespace(text);
  if (trimmed.empty()) return refusal("Введите текст модели.");
  auto f = parametric_frame(model, level, {point[0], point[1]});
  if (!f) return std::unexpected(f.error());

  std::ifstream file(kModelTextFontPath, std::ios::binary);
  // A file that cannot be opened leaves this empty, which is refused below. FreeType reads a
  // memory face from this buffer without copying it, so it must outlive the face.
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  FT_Library raw_library = nullptr;
  if (bytes.empty() || FT_Init_FreeType(&raw_library) != 0) return refusal("Ошибка чтения шрифта.");
  std::unique_ptr<FT_LibraryRec_, LibraryCloser> library(raw_library);
  FT_Face raw_face = nullptr;
  if (FT_New_Memory_Face(library.get(), reinterpret_cast<const FT_Byte*>(bytes.data()),
                         static_cast<FT_Long>(bytes.size()), 0, &raw_face) != 0)
    return refusal("Ошибка чтения шрифта.");
  // Declared after the library and the bytes, so it is destroyed first; a face must be released
  // before its library.
  std::unique_ptr<FT_FaceRec_, FaceCloser> face(raw_face);
  // Zero for a font without scalable outlines, and the divisor of the scale.
  if (face->units_per_EM == 0) return refusal("Ошибка чтения шрифта.");
  // Drawn at `size_mm` units per em: one outline unit is a millimetre.
  const float scale = static_cast<float>(size_mm / face->units_per_EM);

  const FT_Outline_Funcs walk{move_to, line_to, conic_to, cubic_to, 0, 0};
  MeshBuilder mesh;
  double pen_x = point[0];
  // No increment here: decode_utf8 moves pos past the character it read.
  for (std::size_t pos = 0; pos < trimmed.size();) {
    const std::optional<char32_t> c = decode_utf8(trimmed, pos);
    if (!c) return refusal("В шрифте нет введённого символа.");
    const FT_UInt glyph = FT_Get_Char_Index(face.get(), *c);
    // Index 0 is FreeType's answer for a character the font does not map. White space is looked up
    // too, so a space character the font lacks refuses the whole text.
    if (glyph == 0) return refusal("В шрифте нет введённого символа.");
    // Unscaled loading gives outline and advance in font units, so no character size has to be set
    // and one scale serves both.
    if (FT_Load_Glyph(face.get(), glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
      return refusal("Не удалось прочитать контур символа.");
    // The slot belongs to the face and is overwritten by the next load, so it is used up within
    // this pass.
    const FT_GlyphSlot slot = face->glyph;
    if (!is_unicode_whitespace(*c)) {
      if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return refusal("У символа нет контура.");
      OutlinePen pen;
      PenTarget to{&pen, scale};
      if (FT_Outline_Decompose(&slot->outline, &walk, &to) != 0)
        return refusal("Не удалось прочитать контур символа.");
      // FreeType reports no end of a contour; move_to closes the earlier ones, but the last needs
      // this call.
      pen.close();
      if (auto failed =
              extrude_glyph_contours(mesh, pen.contours, {pen_x, point[1], f->e}, depth_mm))
        return std::unexpected(std::move(*failed));
    }
    // Letters are spaced by advance width alone, without kerning. A glyph with no positive advance
    // moves the pen half the text size, 125 mm at 250, so the next letter does not land on it.
    const double advance = static_cast<double>(slot->metrics.horiAdvance) * scale;
    pen_x += advance > 0 ? advance : size_mm / 2;
  }
  // A character can have a glyph whose outline holds no contours, so text that is not blank may
  // still produce no triangles.
  if (mesh.indices.empty()) return refusal("Текст не содержит видимых символов.");
  return commit_mesh_element(model, std::move(mesh), level, "IFCANNOTATION", trimmed,
                             {55, 66, 76, 255}, {point[0], point[1], f->e});
}

}  // namespace dorvek
