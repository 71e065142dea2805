/*
 * Saves a built ImGui font atlas to a cache file and restores it without baking the fonts again.
 * The encoder writes a magic, a key, the texture facts, the custom rectangles, the fonts with
 * their glyphs, the pixels and a checksum. The decoder reads the same fields in the same order, so
 * the two must change together. The key sums up what the bake depends on, and a file with another
 * key gives an empty result, as a damaged or absent one does.
 */
#include "src/ui/font_atlas_cache.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <system_error>

#include <imgui.h>
#include <zlib.h>

#include "src/files/safe_write.hpp"
#include "src/i18n/app_data_dir.hpp"
#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// Eight bytes without a closing zero. A change of the field layout needs another value here or
// another recipe number in font_atlas_key; otherwise older files would still match and be read
// with the wrong layout.
constexpr char kMagic[8] = {'D', 'V', 'K', 'F', 'O', 'N', 'T', '1'};
// Far above any atlas this build bakes (the full one is 1024 x 2048): a
// larger size in a cache file is damage, not a texture to allocate.
constexpr std::uint32_t kMaxTextureSide = 16384;
// The limits on counts are checked before a count drives a loop or an allocation.
constexpr std::uint32_t kMaxFonts = 64;
constexpr std::uint32_t kMaxGlyphs = 0xFFFE;  // the toolkit's glyph index limit
constexpr std::uint32_t kMaxCustomRects = 4096;
constexpr std::uint32_t kMaxKeyBytes = 1 << 16;
constexpr std::uint32_t kLinesCount = IM_DRAWLIST_TEX_LINES_WIDTH_MAX + 1;

// Multiplication wraps modulo 2^64, as unsigned arithmetic defines. Passing an earlier result as h
// continues a hash over further text.
std::uint64_t fnv1a(std::string_view text, std::uint64_t h = 1469598103934665603ull) {
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Size and modification time stand for the file's content, which is not read. An absent face is
// written into the key as such, so installing it later changes the key.
std::string describe_face(const FontFace& face) {
  std::error_code ec;
  const auto size = fs::file_size(face.path, ec);
  std::string text = face.name;
  text += '|' + face.path.string() + '|' + std::to_string(face.index_in_collection) + '|';
  if (ec) return text + "absent;";
  const auto changed = fs::last_write_time(face.path, ec);
  // The error code is reused by last_write_time, so it is tested a second time here; an unreadable
  // time counts as 0.
  text += std::to_string(size) + '|' + std::to_string(ec ? 0 : changed.time_since_epoch().count()) +
          ';';
  return text;
}

// Appends values as they lie in memory, in the machine's own byte order and without padding
// between them. Reader copies them back the same way.
class Writer {
 public:
  void u16(std::uint16_t v) { raw(&v, sizeof v); }
  void u32(std::uint32_t v) { raw(&v, sizeof v); }
  void i32(std::int32_t v) { raw(&v, sizeof v); }
  void f32(float v) { raw(&v, sizeof v); }
  void text(std::string_view t) {
    u32(static_cast<std::uint32_t>(t.size()));
    raw(t.data(), t.size());
  }
  void raw(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  std::vector<std::uint8_t> bytes;
};

// Bounds-checked reads: once a read falls short every later one fails too.
class Reader {
 public:
  // Keeps a view, not a copy: the bytes must outlive the reader.
  explicit Reader(std::span<const std::uint8_t> b) : bytes_(b) {}
  bool ok() const { return ok_; }
  std::size_t left() const { return bytes_.size() - at_; }
  bool raw(void* out, std::size_t n) {
    // Comparing n with what is left avoids the sum at_ + n, which could overflow. at_ never passes
    // the end, so left() cannot wrap.
    if (!ok_ || left() < n) return ok_ = false;
    std::memcpy(out, bytes_.data() + at_, n);
    at_ += n;
    return true;
  }
  std::uint16_t u16() { return scalar<std::uint16_t>(); }
  std::uint32_t u32() { return scalar<std::uint32_t>(); }
  std::int32_t i32() { return scalar<std::int32_t>(); }
  float f32() {
    const float v = scalar<float>();
    // NaN and infinity count as damage and fail the reader like a short read.
    if (!std::isfinite(v)) ok_ = false;
    return v;
  }
  std::string text(std::uint32_t limit) {
    const std::uint32_t n = u32();
    // The length is checked against both the limit and the bytes left before a string is made, so
    // a damaged length cannot cause a huge allocation.
    if (!ok_ || n > limit || left() < n) {
      ok_ = false;
      return {};
    }
    std::string t(reinterpret_cast<const char*>(bytes_.data() + at_), n);
    at_ += n;
    return t;
  }
  // Hands out a pointer into the input instead of copying, used for the pixels; it is valid as
  // long as the input is.
  const std::uint8_t* take(std::size_t n) {
    if (!ok_ || left() < n) {
      ok_ = false;
      return nullptr;
    }
    const std::uint8_t* p = bytes_.data() + at_;
    at_ += n;
    return p;
  }

 private:
  template <typename T>
  T scalar() {
    // Starts at zero, so a failed read gives 0. That lets callers read several fields and ask ok()
    // once before using them.
    T v{};
    raw(&v, sizeof v);
    return v;
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

std::uint32_t checksum(std::span<const std::uint8_t> bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes lengths as uInt: feed large inputs in pieces.
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1u << 30);
    crc = crc32(crc, bytes.data() + at, static_cast<uInt>(n));
    at += n;
  }
  return static_cast<std::uint32_t>(crc);
}

// Gives -1 for a null font or one of another atlas. A custom rectangle stored with -1 gets a null
// font back on loading.
int font_index(const ImFontAtlas& atlas, const ImFont* font) {
  for (int i = 0; i < atlas.Fonts.Size; ++i)
    if (atlas.Fonts[i] == font) return i;
  return -1;
}

// Fills the atlas as it reads, so a failure leaves it half filled; decode_font_atlas clears it
// then.
std::optional<InstalledFonts> decode(Reader& in, std::string_view key, ImFontAtlas& atlas) {
  char magic[sizeof kMagic];
  if (!in.raw(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0)
    return std::nullopt;
  // A failed read returns an empty string, which would equal an empty key, so ok() is asked as
  // well.
  if (in.text(kMaxKeyBytes) != key || !in.ok()) return std::nullopt;

  const std::uint32_t width = in.u32(), height = in.u32();
  if (!in.ok() || width == 0 || height == 0 || width > kMaxTextureSide || height > kMaxTextureSide)
    return std::nullopt;
  atlas.TexWidth = static_cast<int>(width);
  atlas.TexHeight = static_cast<int>(height);
  // Braced initialisers are evaluated left to right, so the floats are taken in file order.
  // Arguments of an ordinary function call would not have that guarantee.
  atlas.TexUvScale = {in.f32(), in.f32()};
  atlas.TexUvWhitePixel = {in.f32(), in.f32()};
  // The line table's length is fixed when ImGui is compiled, so a file with another count cannot
  // fill it.
  if (in.u32() != kLinesCount) return std::nullopt;
  for (ImVec4& line : atlas.TexUvLines) line = {in.f32(), in.f32(), in.f32(), in.f32()};
  atlas.PackIdMouseCursors = in.i32();
  atlas.PackIdLines = in.i32();

  const std::uint32_t rect_count = in.u32();
  if (!in.ok() || rect_count > kMaxCustomRects) return std::nullopt;
  // Rectangles come before the fonts in the file, so their font indices are kept here and resolved
  // once the fonts exist.
  std::vector<std::int32_t> rect_fonts;
  for (std::uint32_t i = 0; i < rect_count && in.ok(); ++i) {
    ImFontAtlasCustomRect rect;
    rect.Width = in.u16();
    rect.Height = in.u16();
    rect.X = in.u16();
    rect.Y = in.u16();
    rect.GlyphID = in.u32();
    rect.GlyphAdvanceX = in.f32();
    rect.GlyphOffset = {in.f32(), in.f32()};
    rect_fonts.push_back(in.i32());
    atlas.CustomRects.push_back(rect);
  }
  const auto custom_rect_ok = [&](std::int32_t id) {
    // -1 is accepted as "no such rectangle"; any other value must index one that was read.
    return id == -1 || (id >= 0 && static_cast<std::uint32_t>(id) < rect_count);
  };
  if (!in.ok() || !custom_rect_ok(atlas.PackIdMouseCursors) || !custom_rect_ok(atlas.PackIdLines))
    return std::nullopt;

  const std::uint32_t font_count = in.u32();
  if (!in.ok() || font_count == 0 || font_count > kMaxFonts) return std::nullopt;
  for (std::uint32_t f = 0; f < font_count; ++f) {
    ImFont* font = IM_NEW(ImFont);
    atlas.Fonts.push_back(font);  // owned by the atlas from here, also on failure
    font->ContainerAtlas = &atlas;
    font->FontSize = in.f32();
    font->Ascent = in.f32();
    font->Descent = in.f32();
    font->FallbackChar = static_cast<ImWchar>(in.u16());
    font->EllipsisChar = static_cast<ImWchar>(in.u16());
    font->DotChar = static_cast<ImWchar>(in.u16());
    const std::uint32_t glyph_count = in.u32();
    if (!in.ok() || glyph_count == 0 || glyph_count > kMaxGlyphs) return std::nullopt;
    font->Glyphs.reserve(static_cast<int>(glyph_count));
    for (std::uint32_t g = 0; g < glyph_count; ++g) {
      // One word holds the code point in bits 0 to 15, visibility in bit 16 and colour in bit 17.
      // A visible 'A' is 0x10041. Higher bits must be zero.
      const std::uint32_t code = in.u32();
      ImFontGlyph glyph;
      glyph.Codepoint = code & 0xFFFF;
      glyph.Visible = (code >> 16) & 1;
      glyph.Colored = (code >> 17) & 1;
      glyph.AdvanceX = in.f32();
      glyph.X0 = in.f32();
      glyph.Y0 = in.f32();
      glyph.X1 = in.f32();
      glyph.Y1 = in.f32();
      glyph.U0 = in.f32();
      glyph.V0 = in.f32();
      glyph.U1 = in.f32();
      glyph.V1 = in.f32();
      if (!in.ok() || (code >> 18) != 0) return std::nullopt;
      font->Glyphs.push_back(glyph);
    }
    // The lookup tables are not stored but derived from the glyphs, so this must follow the loop
    // that reads them.
    font->BuildLookupTable();
  }
  for (std::uint32_t i = 0; i < rect_count; ++i) {
    const std::int32_t f = rect_fonts[i];
    if (f < -1 || f >= static_cast<std::int32_t>(font_count)) return std::nullopt;
    atlas.CustomRects[static_cast<int>(i)].Font = f < 0 ? nullptr : atlas.Fonts[f];
  }

  const std::int32_t proportional = in.i32(), monospace = in.i32();
  const auto font_ok = [&](std::int32_t i) {
    // Unlike a rectangle's font, these two may not be -1, since they are used as indices right
    // below.
    return i >= 0 && static_cast<std::uint32_t>(i) < font_count;
  };
  if (!in.ok() || !font_ok(proportional) || !font_ok(monospace)) return std::nullopt;
  InstalledFonts fonts;
  fonts.proportional = atlas.Fonts[proportional];
  fonts.monospace = atlas.Fonts[monospace];
  const std::uint32_t loaded = in.u32();
  if (!in.ok() || loaded > kMaxFonts) return std::nullopt;
  for (std::uint32_t i = 0; i < loaded && in.ok(); ++i) fonts.loaded.push_back(in.text(256));

  const std::size_t pixel_count = std::size_t{width} * height;
  const std::uint8_t* pixels = in.take(pixel_count);
  // The pixels must end the input exactly; bytes left over mean the sizes do not describe this
  // file.
  if (!pixels || in.left() != 0) return std::nullopt;
  // Allocated with ImGui's allocator because the atlas frees the buffer with its counterpart. It
  // comes after the last check, so no failure can follow it.
  atlas.TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(pixel_count));
  std::memcpy(atlas.TexPixelsAlpha8, pixels, pixel_count);
  atlas.TexReady = true;
  return fonts;
}

}  // namespace

// The key is compared as a whole string, so any difference in version, coverage, recipe, faces or
// glyph ranges rejects the cached file.
std::string font_atlas_key(FontCoverage coverage) {
  const bool full = coverage == FontCoverage::Full;
  std::string key = "recipe=1;imgui=" IMGUI_VERSION ";";
  key += full ? "full;" : "interface;";
  key += font_bake_recipe();
  key += ";faces=";
  for (const FontFace& face : proportional_faces()) key += describe_face(face);
  for (const FontFace& face : monospace_faces()) key += describe_face(face);
  std::string ranges;
  // The comma keeps 1, 23 apart from 12, 3. The ranges enter the key as a hash with the length of
  // their text, which keeps it short.
  for (std::uint32_t c : interface_glyph_ranges(full)) ranges += std::to_string(c) + ',';
  key += ";ranges=" + std::to_string(fnv1a(ranges)) + '/' + std::to_string(ranges.size());
  return key;
}

fs::path font_atlas_cache_path(FontCoverage coverage) {
  // Interface atlases get one file per language, the full atlas one for all. The key is not part
  // of the name, so a new bake replaces the outdated file.
  const std::string name = coverage == FontCoverage::Full
                               ? std::string("full")
                               : "interface-" + std::string(language_code(current_language()));
  return app_data_dir() / "cache" / "fonts" / (name + ".atlas");
}

std::vector<std::uint8_t> encode_font_atlas(const ImFontAtlas& atlas, const InstalledFonts& fonts,
                                            std::string_view key) {
  Writer out;
  out.raw(kMagic, sizeof kMagic);
  out.text(key);
  out.u32(static_cast<std::uint32_t>(atlas.TexWidth));
  out.u32(static_cast<std::uint32_t>(atlas.TexHeight));
  out.f32(atlas.TexUvScale.x);
  out.f32(atlas.TexUvScale.y);
  out.f32(atlas.TexUvWhitePixel.x);
  out.f32(atlas.TexUvWhitePixel.y);
  out.u32(kLinesCount);
  for (const ImVec4& line : atlas.TexUvLines) {
    out.f32(line.x);
    out.f32(line.y);
    out.f32(line.z);
    out.f32(line.w);
  }
  out.i32(atlas.PackIdMouseCursors);
  out.i32(atlas.PackIdLines);
  out.u32(static_cast<std::uint32_t>(atlas.CustomRects.Size));
  for (const ImFontAtlasCustomRect& rect : atlas.CustomRects) {
    out.u16(rect.Width);
    out.u16(rect.Height);
    out.u16(rect.X);
    out.u16(rect.Y);
    out.u32(rect.GlyphID);
    out.f32(rect.GlyphAdvanceX);
    out.f32(rect.GlyphOffset.x);
    out.f32(rect.GlyphOffset.y);
    // Fonts are stored as their position in the atlas, since pointers mean nothing in a later run.
    out.i32(font_index(atlas, rect.Font));
  }
  out.u32(static_cast<std::uint32_t>(atlas.Fonts.Size));
  for (const ImFont* font : atlas.Fonts) {
    out.f32(font->FontSize);
    out.f32(font->Ascent);
    out.f32(font->Descent);
    out.u16(font->FallbackChar);
    out.u16(font->EllipsisChar);
    out.u16(font->DotChar);
    out.u32(static_cast<std::uint32_t>(font->Glyphs.Size));
    for (const ImFontGlyph& g : font->Glyphs) {
      // Packs the same bits that decode takes apart.
      out.u32((g.Codepoint & 0xFFFF) | (g.Visible ? 1u << 16 : 0) | (g.Colored ? 1u << 17 : 0));
      for (float v : {g.AdvanceX, g.X0, g.Y0, g.X1, g.Y1, g.U0, g.V0, g.U1, g.V1}) out.f32(v);
    }
  }
  out.i32(font_index(atlas, fonts.proportional));
  out.i32(font_index(atlas, fonts.monospace));
  out.u32(static_cast<std::uint32_t>(fonts.loaded.size()));
  for (const std::string& name : fonts.loaded) out.text(name);
  // One byte per pixel, width times height. The atlas must still hold its alpha texture here;
  // store_font_atlas checks that before calling.
  out.raw(atlas.TexPixelsAlpha8,
          static_cast<std::size_t>(atlas.TexWidth) * static_cast<std::size_t>(atlas.TexHeight));
  // Computed over all bytes so far, before it is appended itself, so it must stay the last field.
  out.u32(checksum(out.bytes));
  // A member of a local object is not moved on return by itself; without the move the whole buffer
  // would be copied.
  return std::move(out.bytes);
}

std::optional<InstalledFonts> decode_font_atlas(std::span<const std::uint8_t> bytes,
                                                std::string_view key, ImFontAtlas& atlas) {
  // The atlas must have no fonts yet: decode appends to it and then uses the file's indices from
  // 0, which would point at the earlier fonts.
  if (bytes.size() < sizeof(std::uint32_t) || atlas.Fonts.Size != 0) return std::nullopt;
  const auto body = bytes.first(bytes.size() - sizeof(std::uint32_t));
  std::uint32_t stored = 0;
  std::memcpy(&stored, bytes.data() + body.size(), sizeof stored);
  // Checked before any field is read, so accidental damage is caught early. The limits in decode
  // still hold for input whose checksum matches.
  if (stored != checksum(body)) return std::nullopt;
  Reader in(body);
  std::optional<InstalledFonts> fonts = decode(in, key, atlas);
  // Frees the fonts and rectangles a failed decode had added, so the caller can bake into the same
  // atlas.
  if (!fonts) atlas.Clear();
  return fonts;
}

std::optional<InstalledFonts> load_cached_font_atlas(FontCoverage coverage, ImFontAtlas& atlas) {
  // Opened at the end so that tellg gives the size; the position goes back to the start before
  // reading.
  std::ifstream file(font_atlas_cache_path(coverage), std::ios::binary | std::ios::ate);
  if (!file) return std::nullopt;
  const std::streamoff size = file.tellg();
  // The full atlas is about 2 MB; a file far larger is no atlas of ours.
  if (size <= 0 || size > (std::streamoff{1} << 28)) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  file.seekg(0);
  if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
  return decode_font_atlas(bytes, font_atlas_key(coverage), atlas);
}

// A returned string is the error and an empty result means success, the reverse of the loading
// functions.
std::optional<std::string> store_font_atlas(FontCoverage coverage, const ImFontAtlas& atlas,
                                            const InstalledFonts& fonts) {
  // Must be called while the atlas still holds its pixels, so before the caller drops the texture
  // data.
  if (!atlas.TexPixelsAlpha8 || atlas.Fonts.Size == 0) return "the atlas holds no built texture";
  const fs::path path = font_atlas_cache_path(coverage);
  std::error_code ec;
  // A directory that already exists is no error here.
  fs::create_directories(path.parent_path(), ec);
  if (ec) return ec.message();
  const std::vector<std::uint8_t> bytes = encode_font_atlas(atlas, fonts, font_atlas_key(coverage));
  if (auto written = write_file_atomic(path, bytes, false); !written) return written.error();
  return std::nullopt;
}

}  // namespace dorvek
