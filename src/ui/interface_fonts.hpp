#pragma once

// The interface fonts: Inter for Latin, Cyrillic, Polish and Turkish text,
// DejaVu as the toolkit's default for the symbols Inter lacks, Noto Sans CJK
// SC for Chinese ideographs, kana and Hangul, and Noto Sans CJK KR's Hangul
// behind it. They come from the system's font packages (fonts-inter,
// fonts-noto-cjk, fonts-dejavu-core) and are read once per process.
//
// The toolkit bakes its glyphs into one texture ahead of time, so baking all
// 44,810 CJK characters is out of the question. The window starts with the
// characters of the current language's texts, the language names, Latin and
// Cyrillic, which bakes fast enough for the first frame; right after it, the atlas is rebuilt once
// with the symbol and kana blocks, the common simplified ideographs and all Hangul syllables, so
// user data (a Chinese or Korean file name) shows too.
// A character outside that set shows as the replacement glyph.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/i18n/language.hpp"

struct ImFont;
struct ImFontAtlas;

namespace dorvek {

// One face in registration order, under the name the rest of the interface
// knows it by ("Inter", "NotoSansCJKsc", "NotoSansKRHangul", ...).
struct FontFace {
  const char* name;
  std::filesystem::path path;
  int index_in_collection = 0;
  bool hangul_only = false;
};

// The proportional family in registration order: Inter, the defaults
// (DejaVu Sans), NotoSansCJKsc, NotoSansKRHangul.
std::span<const FontFace> proportional_faces();
// The monospace family: the defaults (DejaVu Sans Mono), Inter,
// NotoSansCJKsc, NotoSansKRHangul.
std::span<const FontFace> monospace_faces();

inline constexpr float kInterfaceFontSize = 13;

struct InstalledFonts {
  ImFont* proportional = nullptr;
  ImFont* monospace = nullptr;
  // The faces that could be read; a face that fails is left out silently.
  std::vector<std::string> loaded;
};

// The characters the atlas bakes, as the toolkit's list of inclusive ranges
// (pairs, closed by a 0): Latin, Cyrillic, the language names and the
// characters of the current language's texts; with `user_data` the texts of
// every language, the symbol, kana and full-width blocks and the common
// simplified ideographs.
std::vector<std::uint32_t> interface_glyph_ranges(bool user_data = true);

// Adds both families to the atlas (the caller builds it). Idempotent per
// process: only the first call does anything, later calls return the fonts
// of the first.
// Installs the interface coverage.
const InstalledFonts& install_fonts(ImFontAtlas& atlas);

enum class FontCoverage {
  Interface,  // the interface's own characters
  Full,       // plus the common ideographs and every Hangul syllable
};

// Between two frames: clears the atlas and installs the full coverage in its
// place (once per process; the caller builds the atlas and sends it to the
// GPU again). The fonts of install_fonts are replaced by these.
const InstalledFonts& complete_fonts(ImFontAtlas& atlas);

// Makes `fonts`, restored into the context's atlas from the cache, what
// install_fonts returns from now on (it then adds nothing).
void adopt_interface_fonts(const InstalledFonts& fonts);

// Makes `fonts`, built into an atlas of their own (FullFontAtlasJob), the
// process's interface fonts: what install_fonts and complete_fonts return
// from now on. Called when that atlas is swapped in.
void adopt_full_fonts(const InstalledFonts& fonts);

// Adds both families on every call, for an atlas that is cleared and rebuilt
// (the full coverage after the first frame, the start-up benchmark). The font
// files are read once per process either way.
InstalledFonts add_interface_fonts(ImFontAtlas& atlas, FontCoverage coverage);

// How this build bakes an atlas, as text (font size, builder flags, the
// options of every face, the Hangul and monospace ranges): part of the key
// of a cached atlas, so that changing any of it here makes old caches miss.
std::string font_bake_recipe();

// Characters the tables (or the keys and one language's column) and the
// language names use that the built atlas has no glyph for. Characters past
// U+FFFF are not counted: the toolkit cannot hold them, and texts that carry
// one (an emoji in a hint) are drawn through `drawable_text`, which leaves
// them out.
std::vector<char32_t> uncovered_interface_characters(const ImFont& font,
                                                     std::optional<Language> only = std::nullopt);

}  // namespace dorvek
