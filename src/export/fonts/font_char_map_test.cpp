#include "src/export/fonts/font_char_map.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

// Writes a minimal TrueType font: empty outlines, one metric, and a format-12
// Unicode character map with the given groups. Built here so that the tests
// need no font installed on the machine.
class TinyFont {
 public:
  struct Group {
    std::uint32_t first, last, first_glyph;
  };

  TinyFont(std::uint16_t glyph_count, std::vector<Group> groups)
      : glyph_count_(glyph_count), groups_(std::move(groups)) {}

  std::vector<std::uint8_t> bytes() const {
    std::map<std::string, std::vector<std::uint8_t>> tables;  // sorted by tag
    tables["cmap"] = cmap();
    tables["glyf"] = std::vector<std::uint8_t>(4, 0);
    tables["head"] = head();
    tables["hhea"] = hhea();
    tables["hmtx"] = {0x01, 0xF4, 0x00, 0x00};  // advance 500, bearing 0 for all
    tables["loca"] = std::vector<std::uint8_t>(2 * (glyph_count_ + 1), 0);  // all empty
    tables["maxp"] = maxp();

    std::vector<std::uint8_t> out;
    const auto count = static_cast<std::uint16_t>(tables.size());
    be32(out, 0x00010000);
    be16(out, count);
    be16(out, 64);  // search range for 7 tables: 16 * 4
    be16(out, 2);
    be16(out, static_cast<std::uint16_t>(count * 16 - 64));
    std::uint32_t offset = 12 + 16u * count;
    for (const auto& [tag, data] : tables) {
      out.insert(out.end(), tag.begin(), tag.end());
      be32(out, 0);  // FreeType does not check table checksums
      be32(out, offset);
      be32(out, static_cast<std::uint32_t>(data.size()));
      offset += (static_cast<std::uint32_t>(data.size()) + 3) & ~3u;
    }
    for (const auto& [tag, data] : tables) {
      out.insert(out.end(), data.begin(), data.end());
      out.resize((out.size() + 3) & ~std::size_t{3}, 0);
    }
    return out;
  }

 private:
  static void be16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  }
  static void be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    be16(out, static_cast<std::uint16_t>(v >> 16));
    be16(out, static_cast<std::uint16_t>(v));
  }

  std::vector<std::uint8_t> cmap() const {
    std::vector<std::uint8_t> t;
    be16(t, 0);   // version
    be16(t, 1);   // one encoding record
    be16(t, 3);   // Windows
    be16(t, 10);  // Unicode, full repertoire
    be32(t, 12);
    be16(t, 12);  // format 12
    be16(t, 0);
    be32(t, static_cast<std::uint32_t>(16 + 12 * groups_.size()));
    be32(t, 0);  // language
    be32(t, static_cast<std::uint32_t>(groups_.size()));
    for (const Group& g : groups_) {
      be32(t, g.first);
      be32(t, g.last);
      be32(t, g.first_glyph);
    }
    return t;
  }
  static std::vector<std::uint8_t> head() {
    std::vector<std::uint8_t> t;
    be32(t, 0x00010000);
    be32(t, 0x00010000);                     // font revision
    be32(t, 0);                              // checksum adjustment
    be32(t, 0x5F0F3CF5);                     // magic
    be16(t, 0);                              // flags
    be16(t, 1000);                           // units per em
    for (int i = 0; i < 4; ++i) be32(t, 0);  // created, modified
    be16(t, 0);
    be16(t, 0);
    be16(t, 500);
    be16(t, 700);  // bounding box
    be16(t, 0);    // mac style
    be16(t, 8);    // lowest readable size
    be16(t, 2);    // direction hint
    be16(t, 0);    // short offsets in loca
    be16(t, 0);    // glyph data format
    return t;
  }
  static std::vector<std::uint8_t> hhea() {
    std::vector<std::uint8_t> t;
    be32(t, 0x00010000);
    be16(t, 800);                               // ascender
    be16(t, static_cast<std::uint16_t>(-200));  // descender
    be16(t, 0);                                 // line gap
    be16(t, 500);                               // advance width max
    for (int i = 0; i < 3; ++i) be16(t, 0);     // bearings, extent
    be16(t, 1);                                 // caret slope rise
    for (int i = 0; i < 6; ++i) be16(t, 0);     // run, offset, reserved
    be16(t, 0);                                 // metric data format
    be16(t, 1);                                 // one horizontal metric
    return t;
  }
  std::vector<std::uint8_t> maxp() const {
    std::vector<std::uint8_t> t;
    be32(t, 0x00010000);
    be16(t, glyph_count_);
    for (int i = 0; i < 13; ++i) be16(t, i == 0 || i == 1 ? 0 : (i == 5 ? 1 : 0));
    return t;
  }

  std::uint16_t glyph_count_;
  std::vector<Group> groups_;
};

// Four glyphs (0 is the missing glyph): A to C, Ж, and a house emoji beyond
// the basic plane; "D" maps to glyph 0 and "Z" to glyph 9, which the font
// lacks.
std::vector<std::uint8_t> sample_font() {
  return TinyFont(5, {{'A', 'C', 1},
                      {'D', 'D', 0},
                      {'Z', 'Z', 9},
                      {0x416, 0x416, 4},
                      {0x1F3E0, 0x1F3E0, 4}})
      .bytes();
}

TEST(FontCharMapTest, AnswersFromTheUnicodeMap) {
  auto font = FontCharMap::open(sample_font());
  ASSERT_TRUE(font.has_value()) << font.error();
  struct Case {
    char32_t character;
    bool maps;
  };
  const Case cases[] = {
      {U'A', true},        {U'B', true},      {U'C', true},       {U'Ж', true},
      {0x1F3E0, true},  // outside the basic plane
      {U'D', false},    // mapped to the missing glyph
      {U'Z', false},    // mapped past the glyphs the font has
      {U'E', false},       {U'ж', false},     {U'\t', false},     {0, false},
      {0xD800, false},     {0x110000, false}, {0x1000041, false},  // no wrap-around onto "A"
      {0xFFFFFFFF, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(font_maps_char(*font, c.character), c.maps)
        << std::hex << static_cast<std::uint32_t>(c.character);
  }
}

TEST(FontCharMapTest, OpenedMapOutlivesTheCallersBytes) {
  std::vector<std::uint8_t> bytes = sample_font();
  auto font = FontCharMap::open(bytes);
  ASSERT_TRUE(font.has_value());
  std::fill(bytes.begin(), bytes.end(), 0xCD);
  bytes.clear();
  bytes.shrink_to_fit();
  FontCharMap moved = std::move(*font);
  EXPECT_TRUE(font_maps_char(moved, U'Ж'));
  EXPECT_FALSE(font_maps_char(moved, U'E'));
}

TEST(FontCharMapTest, BytesThatAreNoFontGiveTheErrorText) {
  set_current_language(Language::Russian);
  const std::vector<std::uint8_t> not_fonts[] = {
      {}, std::vector<std::uint8_t>(64, 0), {'%', 'P', 'D', 'F', '-', '1', '.', '7'}};
  for (const auto& bytes : not_fonts) {
    auto font = FontCharMap::open(bytes);
    ASSERT_FALSE(font.has_value()) << bytes.size();
    EXPECT_EQ(font.error(), "Не удалось прочитать шрифт.");
  }
  set_current_language(Language::English);
  EXPECT_EQ(FontCharMap::open({}).error(), "Could not read the font.");
  set_current_language(Language::Russian);
}

TEST(FontCharMapTest, DamagedFontsOpenOrFailButNeverMisread) {
  // Every truncation and a sweep of flipped bytes: each must open or fail
  // cleanly (the sanitizers watch), and a map that opens never claims a
  // glyph past the font's glyphs.
  const std::vector<std::uint8_t> good = sample_font();
  std::vector<std::vector<std::uint8_t>> damaged;
  for (std::size_t size = 0; size < good.size(); size += 3) {
    damaged.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
  }
  for (std::size_t at = 0; at < good.size(); ++at) {
    std::vector<std::uint8_t> copy = good;
    copy[at] ^= 0xFF;
    damaged.push_back(std::move(copy));
  }
  for (const auto& bytes : damaged) {
    auto font = FontCharMap::open(bytes);
    if (!font) continue;
    EXPECT_FALSE(font_maps_char(*font, U'Z'));
    for (char32_t c : {U'A', U'Ж', U'E', char32_t{0x1F3E0}}) (void)font_maps_char(*font, c);
  }
}

TEST(FontCharMapTest, AFontWithoutAUnicodeMapMapsNothing) {
  std::vector<std::uint8_t> bytes = sample_font();
  // Turn the one encoding record into Macintosh Roman (platform 1, encoding 0);
  // the cmap is the first table, right after the 7-entry directory.
  const std::size_t cmap = 12 + 16 * 7;
  bytes[cmap + 4] = 0;
  bytes[cmap + 5] = 1;
  bytes[cmap + 6] = 0;
  bytes[cmap + 7] = 0;
  auto font = FontCharMap::open(bytes);
  ASSERT_TRUE(font.has_value()) << font.error();
  EXPECT_FALSE(font_maps_char(*font, U'A'));
}

}  // namespace
}  // namespace dorvek
