/*
 * Reads text back out of finished ImGui draw lists. Quads are matched to atlas glyphs by texture
 * coordinates, joined into lines by position and font, and written as UTF-8. The recorder runs
 * that reader on a frame and replaces the file named by an environment variable, which is looked
 * up once per process. The Cyrillic check stands apart and takes any UTF-8 string.
 */
#include "src/ui/drawn_text.hpp"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unordered_map>

#include <imgui.h>

namespace dorvek {
namespace {

struct AtlasGlyph {
  const ImFontGlyph* glyph;
  const ImFont* font;
};

// The key is the exact bit pattern of both floats, so a match needs identical coordinates, not
// close ones. An uncut quad carries the glyph's U0 and V0 unchanged, which makes this exact match
// work.
std::uint64_t uv_key(ImVec2 uv) {
  return (std::uint64_t{std::bit_cast<std::uint32_t>(uv.x)} << 32) |
         std::bit_cast<std::uint32_t>(uv.y);
}

// Every visible glyph of every font, by the atlas corner its quads start at.
std::unordered_map<std::uint64_t, AtlasGlyph> glyphs_by_corner(const ImFontAtlas& atlas) {
  std::unordered_map<std::uint64_t, AtlasGlyph> out;
  for (const ImFont* font : atlas.Fonts) {
    for (const ImFontGlyph& g : font->Glyphs) {
      if (!g.Visible) continue;
      // When two glyphs share a corner, the first one in font order stays. The stored pointers
      // lead into the fonts' own glyph arrays, so the map must not outlive a rebuild of the atlas.
      out.try_emplace(uv_key({g.U0, g.V0}), AtlasGlyph{&g, font});
    }
  }
  return out;
}

// The glyph whose atlas rectangle holds the point: a quad the toolkit cut at
// its clip rectangle carries the cut part's coordinates, not the corners.
const AtlasGlyph* glyph_holding(const std::vector<AtlasGlyph>& all, ImVec2 uv) {
  for (const AtlasGlyph& a : all) {
    const ImFontGlyph& g = *a.glyph;
    // The comparisons are strict, so a point on the edge between two neighbours belongs to
    // neither.
    if (uv.x > g.U0 && uv.x < g.U1 && uv.y > g.V0 && uv.y < g.V1) return &a;
  }
  return nullptr;
}

// U+0421 takes the two-byte branch: 0x421 >> 6 is 0x10, giving 0xD0, and the low six bits 0x21
// give 0xA1.
void append_utf8(std::string& out, unsigned int c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::vector<std::string> drawn_text_lines(const ImDrawData& data, const ImFontAtlas& atlas) {
  const auto by_corner = glyphs_by_corner(atlas);
  std::vector<AtlasGlyph> all;
  all.reserve(by_corner.size());
  for (const auto& [key, glyph] : by_corner) all.push_back(glyph);

  std::vector<std::string> lines;
  std::string line;
  const ImFont* line_font = nullptr;
  float baseline = 0, right = 0;
  // Clearing line_font makes the next glyph fail the font comparison below, so it starts a fresh
  // line whatever its position.
  const auto finish = [&] {
    if (!line.empty()) lines.push_back(std::move(line));
    line.clear();
    line_font = nullptr;
  };
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback || cmd.TextureId != atlas.TexID) {
        finish();
        continue;
      }
      const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
      const ImDrawVert* vtx = list.VtxBuffer.Data + cmd.VtxOffset;
      // Indices count from the command's vertex offset, so the bound for them does too.
      const auto vertex_count = static_cast<unsigned>(list.VtxBuffer.Size) - cmd.VtxOffset;
      unsigned k = 0;
      while (k + 3 <= cmd.ElemCount) {
        // A textured rectangle: two triangles a-b-c and a-c-d over four
        // consecutive vertices, a at the glyph's top-left corner.
        const unsigned a = idx[k];
        const bool quad = k + 6 <= cmd.ElemCount && a + 3 < vertex_count && idx[k + 1] == a + 1 &&
                          idx[k + 2] == a + 2 && idx[k + 3] == a && idx[k + 4] == a + 2 &&
                          idx[k + 5] == a + 3;
        const AtlasGlyph* found = nullptr;
        if (quad) {
          const auto it = by_corner.find(uv_key(vtx[a].uv));
          // A quad cut at its right or bottom edge still has the glyph's corner but not its U1 or
          // V1, and goes on to the search by middle point.
          if (it != by_corner.end() && vtx[a + 2].uv.x == it->second.glyph->U1 &&
              vtx[a + 2].uv.y == it->second.glyph->V1) {
            found = &it->second;
          } else if (vtx[a].uv.x != vtx[a + 2].uv.x && vtx[a].uv.y != vtx[a + 2].uv.y) {
            const ImVec2 middle{(vtx[a].uv.x + vtx[a + 2].uv.x) / 2,
                                (vtx[a].uv.y + vtx[a + 2].uv.y) / 2};
            found = glyph_holding(all, middle);
          }
        }
        if (!found) {
          finish();
          // Only one triangle is skipped, so a glyph quad that begins at the next triangle is
          // still recognised.
          k += 3;
          continue;
        }
        const ImFontGlyph& g = *found->glyph;
        const float size = found->font->FontSize;
        const float left = vtx[a].pos.x, top = vtx[a].pos.y;
        // The glyph's own top offset puts every glyph of a line on one baseline;
        // a cut glyph's top is its clip edge, close enough to stay on the line.
        const float base = top - g.Y0;
        // With a 20 pixel font, a baseline shift over 6, a step back over 10 or a gap over 40
        // starts a new line; a remaining gap over 4 becomes one space. Space characters draw no
        // quad, so the gap is their only trace.
        if (line_font != found->font || std::abs(base - baseline) > size * 0.3f ||
            left < right - size * 0.5f || left > right + size * 2.0f) {
          finish();
        } else if (left - right > size * 0.2f) {
          line += ' ';
        }
        line_font = found->font;
        baseline = base;
        right = vtx[a + 2].pos.x;
        append_utf8(line, g.Codepoint);
        k += 6;
      }
    }
    // A run may continue across commands of one draw list but not into the next list.
    finish();
  }
  return lines;
}

namespace {

const char* drawn_text_target() {
  // The static is set on the first call, so a later change of the variable has no effect in this
  // process. An empty value counts as unset.
  static const char* const target = std::getenv("DORVEK_DRAWN_TEXT");
  return target && *target ? target : nullptr;
}

}  // namespace

bool drawn_text_recording() { return drawn_text_target() != nullptr; }

void record_drawn_text(const ImDrawData& data, const ImFontAtlas& atlas) {
  const char* const target = drawn_text_target();
  if (!target) return;
  const std::filesystem::path path(target);
  std::filesystem::path temporary = path;
  temporary += ".part";
  {
    // The inner scope closes the stream before the rename below.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return;
    for (const std::string& line : drawn_text_lines(data, atlas)) out << line << '\n';
    if (!out) return;
  }
  std::error_code ignored;
  std::filesystem::rename(temporary, path, ignored);
}

bool has_cyrillic(const std::string& utf8) {
  // Bounding i + 1 rather than size - 1 keeps an empty string from wrapping round. Only two-byte
  // sequences are decoded: 0xD4 0xAE gives 0x14 << 6 | 0x2E = 0x52E, the last code accepted.
  for (std::size_t i = 0; i + 1 < utf8.size(); ++i) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const auto next = static_cast<unsigned char>(utf8[i + 1]);
    if ((next & 0xC0) != 0x80) continue;
    if (lead < 0xC0 || lead >= 0xE0) continue;
    const unsigned code = ((lead & 0x1Fu) << 6) | (next & 0x3Fu);
    if (code >= 0x400 && code <= 0x52F) return true;
  }
  return false;
}

}  // namespace dorvek
