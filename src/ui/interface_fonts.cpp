#include "src/ui/interface_fonts.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <vector>

#include <imgui.h>
#include <imgui_freetype.h>

#include "src/i18n/language.hpp"
#include "src/i18n/translation_tables.hpp"
#include "src/ui/drawable_text.hpp"

namespace dorvek {
namespace {

const std::filesystem::path kInter = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";
const std::filesystem::path kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::filesystem::path kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const std::filesystem::path kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
// Faces of the Noto CJK collection.
constexpr int kNotoKorean = 1;
constexpr int kNotoSimplifiedChinese = 2;

const std::array<FontFace, 4> kProportional = {{
    {"Inter", kInter},
    {"DejaVuSans", kDejaVuSans},
    {"NotoSansCJKsc", kNotoCjk, kNotoSimplifiedChinese},
    {"NotoSansKRHangul", kNotoCjk, kNotoKorean, true},
}};
const std::array<FontFace, 4> kMonospace = {{
    {"DejaVuSansMono", kDejaVuMono},
    {"Inter", kInter},
    {"NotoSansCJKsc", kNotoCjk, kNotoSimplifiedChinese},
    {"NotoSansKRHangul", kNotoCjk, kNotoKorean, true},
}};

// Hangul jamo, compatibility jamo and the syllables.
constexpr ImWchar kHangulRanges[] = {0x1100, 0x11FF, 0x3130, 0x318F, 0xAC00, 0xD7A3, 0};

// Blocks every interface language needs whatever the tables hold: Latin with
// Latin-1 and Extended-A (Polish, Turkish), Cyrillic, the common punctuation
// and the replacement character.
constexpr std::uint32_t kInterfaceBlocks[][2] = {
    {0x0020, 0x007E}, {0x00A0, 0x017F}, {0x0400, 0x045F},
    {0x2013, 0x2026}, {0x2116, 0x2116}, {0xFFFD, 0xFFFD},
};
// What user data may hold besides: Greek, more punctuation, currency signs,
// arrows, mathematical operators, technical symbols, shapes, check marks,
// CJK punctuation, kana and full-width forms.
constexpr std::uint32_t kUserDataBlocks[][2] = {
    {0x0391, 0x03C9}, {0x2010, 0x205E}, {0x20AC, 0x20BD}, {0x2116, 0x2122},
    {0x2190, 0x21FF}, {0x2200, 0x22FF}, {0x2300, 0x2312}, {0x25A0, 0x25FF},
    {0x2713, 0x2717}, {0x3000, 0x30FF}, {0xFF01, 0xFF5E},
};

// The characters of a set, each marked once: the tables' texts hold a few
// thousand characters among some hundred thousand, and every editor start
// gathers them several times (the atlas keys, the bakes, the coverage
// check), which a tree of them made a good part of a sanitized start.
class CharacterSet {
 public:
  void insert(std::uint32_t c) {
    if (c >= marked_.size()) marked_.resize(std::size_t{c} + 1, false);
    if (marked_[c]) return;
    marked_[c] = true;
    chars_.push_back(c);
  }
  void erase(std::uint32_t c) {
    if (c >= marked_.size() || !marked_[c]) return;
    marked_[c] = false;
    chars_.erase(std::find(chars_.begin(), chars_.end(), c));
  }
  // The characters so far, each once, in the order they came.
  const std::vector<std::uint32_t>& in_order() const { return chars_; }
  // The characters, each once, in ascending order.
  std::vector<std::uint32_t> sorted() const {
    std::vector<std::uint32_t> out = chars_;
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::vector<bool> marked_ = std::vector<bool>(0x10000, false);
  std::vector<std::uint32_t> chars_;
};

// Decodes UTF-8 that the tables hold (checked when they are generated).
void add_characters(std::string_view text, CharacterSet& out) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::uint32_t c = b;
    std::size_t n = 1;
    if (b >= 0xF0) {
      c = b & 0x07, n = 4;
    } else if (b >= 0xE0) {
      c = b & 0x0F, n = 3;
    } else if (b >= 0xC0) {
      c = b & 0x1F, n = 2;
    }
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out.insert(c);
    i += n;
  }
}

// The translation column a language reads (0, the key, for Russian).
std::size_t column_of(Language language) {
  switch (language) {
    case Language::English: return 1;
    case Language::Russian: return 0;
    default: return static_cast<std::size_t>(language);
  }
}

CharacterSet gather_table_characters(std::optional<Language> only) {
  CharacterSet chars;
  for (auto table : {main_translation_table(), category_translation_table()}) {
    for (const TranslationRow& row : table) {
      if (only) {
        add_characters(row.cells[0], chars);
        add_characters(row.cells[column_of(*only)], chars);
        continue;
      }
      for (std::string_view cell : row.cells) add_characters(cell, chars);
    }
  }
  for (std::size_t i = 0; i < kLanguageCount; ++i) {
    add_characters(language_native_name(static_cast<Language>(i)), chars);
  }
  // What the interface draws in place of an emoji it cannot hold, for each
  // character of the texts (not for the stand-ins themselves).
  const std::size_t text_characters = chars.in_order().size();
  for (std::size_t i = 0; i < text_characters; ++i) {
    if (const std::optional<char32_t> stand_in = drawable_stand_in(chars.in_order()[i]))
      chars.insert(*stand_in);
  }
  // Line breaks and tabs are layout, not glyphs.
  for (std::uint32_t control = 0; control < 0x20; ++control) chars.erase(control);
  return chars;
}

// Every character of the tables, or of the keys and one language's column,
// in ascending order. The tables are constant: each selection is gathered
// once a process (the full atlas's job asks from its own thread).
const std::vector<std::uint32_t>& table_characters(std::optional<Language> only = std::nullopt) {
  static std::mutex mutex;
  static std::array<std::optional<std::vector<std::uint32_t>>, kLanguageCount + 1> gathered;
  const std::size_t slot = only ? static_cast<std::size_t>(*only) : kLanguageCount;
  std::lock_guard lock(mutex);
  if (!gathered.at(slot)) gathered.at(slot) = gather_table_characters(only).sorted();
  return *gathered.at(slot);
}

bool read_file(const std::filesystem::path& path, std::vector<unsigned char>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const auto size = static_cast<std::streamoff>(in.tellg());
  // The largest face we read is the CJK collection of about 20 MB.
  constexpr std::streamoff kMaxFontBytes = 64 << 20;
  if (size <= 0 || size > kMaxFontBytes) return false;
  out.resize(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(out.data()), size);
  return static_cast<bool>(in);
}

// Font files read once and kept for the process's life: the atlas keeps
// pointers into them, and both families share the CJK collection.
struct FontFiles {
  std::mutex mutex;
  // A deque: entries never move, so the atlas's pointers stay good.
  std::deque<std::pair<std::filesystem::path, std::vector<unsigned char>>> files;

  std::vector<unsigned char>* get(const std::filesystem::path& path) {
    std::lock_guard lock(mutex);
    for (auto& [p, bytes] : files) {
      if (p == path) return bytes.empty() ? nullptr : &bytes;
    }
    files.emplace_back(path, std::vector<unsigned char>{});
    auto& bytes = files.back().second;
    if (!read_file(path, bytes)) bytes.clear();
    return bytes.empty() ? nullptr : &bytes;
  }
};

FontFiles& font_files() {
  static auto* files = new FontFiles;  // never destroyed: the atlas outlives main's locals
  return *files;
}

// `hangul` is the range list of a Hangul-only face.
ImFont* add_family(ImFontAtlas& atlas, std::span<const FontFace> faces, const ImWchar* ranges,
                   const ImWchar* hangul, std::vector<std::string>& loaded) {
  ImFont* font = nullptr;
  for (const FontFace& face : faces) {
    std::vector<unsigned char>* bytes = font_files().get(face.path);
    if (!bytes) continue;
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    config.FontNo = face.index_in_collection;
    config.MergeMode = font != nullptr;
    config.PixelSnapH = true;
    std::snprintf(config.Name, sizeof config.Name, "%s", face.name);
    ImFont* added =
        atlas.AddFontFromMemoryTTF(bytes->data(), static_cast<int>(bytes->size()),
                                   kInterfaceFontSize, &config, face.hangul_only ? hangul : ranges);
    if (!added) continue;
    font = font ? font : added;
    if (std::find(loaded.begin(), loaded.end(), face.name) == loaded.end()) {
      loaded.emplace_back(face.name);
    }
  }
  return font;
}

}  // namespace

std::span<const FontFace> proportional_faces() { return kProportional; }
std::span<const FontFace> monospace_faces() { return kMonospace; }

std::vector<std::uint32_t> interface_glyph_ranges(bool user_data) {
  // Before the first frame only the current language's texts: that bake
  // must stay small however large the tables grow.
  CharacterSet chars;
  for (std::uint32_t c :
       table_characters(user_data ? std::nullopt : std::optional(current_language())))
    chars.insert(c);
  for (const auto& block : kInterfaceBlocks) {
    for (std::uint32_t c = block[0]; c <= block[1]; ++c) chars.insert(c);
  }
  if (user_data) {
    for (const auto& block : kUserDataBlocks) {
      for (std::uint32_t c = block[0]; c <= block[1]; ++c) chars.insert(c);
    }
  }
  // The toolkit's list of the 2,500 most used simplified ideographs (with
  // CJK punctuation), so Chinese and Japanese file names mostly show too.
  if (user_data) {
    ImFontAtlas scratch;  // the list is constant data; no context needed
    for (const ImWchar* r = scratch.GetGlyphRangesChineseSimplifiedCommon(); r[0]; r += 2) {
      for (std::uint32_t c = r[0]; c <= r[1]; ++c) chars.insert(c);
    }
  }
  std::vector<std::uint32_t> ranges;
  for (std::uint32_t c : chars.sorted()) {
    if (c > 0xFFFF) continue;  // the toolkit's characters are 16 bits wide
    if (!ranges.empty() && ranges.back() + 1 == c) {
      ranges.back() = c;
    } else {
      ranges.push_back(c);
      ranges.push_back(c);
    }
  }
  ranges.push_back(0);
  return ranges;
}

InstalledFonts add_interface_fonts(ImFontAtlas& atlas, FontCoverage coverage) {
  // The atlas keeps pointers to the ranges until it is built again.
  const auto make_ranges = [](bool common) {
    auto* list = new std::vector<ImWchar>;
    for (std::uint32_t c : interface_glyph_ranges(common)) list->push_back(static_cast<ImWchar>(c));
    return list;
  };
  // The interface stage follows the language of the moment; the previous
  // list is no longer in use once the atlas was cleared for this one.
  static const std::vector<ImWchar>* interface_ranges = nullptr;
  static const std::vector<ImWchar>* full_ranges = make_ranges(true);
  if (coverage == FontCoverage::Interface) {
    delete interface_ranges;
    interface_ranges = make_ranges(false);
  }
  const bool full = coverage == FontCoverage::Full;
  const ImWchar* ranges = full ? full_ranges->data() : interface_ranges->data();
  InstalledFonts fonts;
  // FreeType reads the CFF outlines of Inter and Noto CJK and picks a face
  // out of a collection file.
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  fonts.proportional =
      add_family(atlas, kProportional, ranges, full ? kHangulRanges : ranges, fonts.loaded);
  // The monospace family (logs, JSON) keeps to the interface's own
  // characters and the symbol blocks: baking the ideographs twice would
  // double the cost.
  static const std::vector<ImWchar>* mono_full = [] {
    auto* list = new std::vector<ImWchar>;
    for (std::uint32_t c : interface_glyph_ranges(true)) {
      if (c < 0x3400 || c > 0x9FFF) list->push_back(static_cast<ImWchar>(c));
    }
    return list;
  }();
  // The first frame shows no monospace text: that family waits for the
  // full atlas and reads as the proportional one until then.
  if (full)
    fonts.monospace =
        add_family(atlas, kMonospace, mono_full->data(), mono_full->data(), fonts.loaded);
  if (!fonts.proportional) fonts.proportional = atlas.AddFontDefault();
  if (!fonts.monospace) fonts.monospace = fonts.proportional;
  return fonts;
}

std::string font_bake_recipe() {
  std::string recipe =
      "size=" + std::to_string(kInterfaceFontSize) + ";builder=freetype;flags=" +
      std::to_string(static_cast<unsigned>(ImGuiFreeTypeBuilderFlags_LightHinting)) +
      ";pixel-snap-h;not-owned;mono-without=3400-9fff;interface-without-mono;hangul=";
  for (const ImWchar* r = kHangulRanges; r[0]; r += 2)
    recipe += std::to_string(r[0]) + "-" + std::to_string(r[1]) + ",";
  return recipe;
}

namespace {

InstalledFonts& process_fonts() {
  static InstalledFonts fonts;
  return fonts;
}

std::atomic<bool>& fonts_completed() {
  static std::atomic<bool> completed{false};
  return completed;
}

std::atomic<bool>& fonts_installed() {
  static std::atomic<bool> installed{false};
  return installed;
}

}  // namespace

const InstalledFonts& install_fonts(ImFontAtlas& atlas) {
  if (fonts_installed().exchange(true)) return process_fonts();
  process_fonts() = add_interface_fonts(atlas, FontCoverage::Interface);
  return process_fonts();
}

const InstalledFonts& complete_fonts(ImFontAtlas& atlas) {
  if (fonts_completed().exchange(true)) return process_fonts();
  atlas.Clear();
  process_fonts() = add_interface_fonts(atlas, FontCoverage::Full);
  return process_fonts();
}

void adopt_interface_fonts(const InstalledFonts& fonts) {
  fonts_installed().store(true);
  process_fonts() = fonts;
}

void adopt_full_fonts(const InstalledFonts& fonts) {
  fonts_completed().store(true);
  process_fonts() = fonts;
}

std::vector<char32_t> uncovered_interface_characters(const ImFont& font,
                                                     std::optional<Language> only) {
  std::vector<char32_t> missing;
  for (std::uint32_t c : table_characters(only)) {
    if (c > 0xFFFF) continue;
    if (!font.FindGlyphNoFallback(static_cast<ImWchar>(c))) missing.push_back(c);
  }
  return missing;
}

}  // namespace dorvek
