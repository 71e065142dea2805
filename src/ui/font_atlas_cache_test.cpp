/*
 * Sends baked atlases through encode and decode, through the disk cache and through the background
 * job, then compares what comes back with the bake. expect_same_atlas is the shared judge of every
 * round trip, while rechecksum carries altered bytes past the checksum to the checks behind it.
 * Tests that store to disk hold a UserFolder for their whole span, so their files land in a
 * temporary folder. Tests that bake the real interface fonts skip themselves when a font file is
 * absent; the others use the toolkit's embedded font.
 */
#include "src/ui/font_atlas_cache.hpp"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>
#include <zlib.h>

#include "src/ui/full_font_atlas_job.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// One missing file is enough to say no, since the tests behind this check bake all the faces
// together.
bool faces_installed() {
  for (const FontFace& face : proportional_faces())
    if (!fs::exists(face.path)) return false;
  return true;
}

// The per-user folder moved to a fresh temporary one for the test's span.
class UserFolder {
 public:
  UserFolder()
      : dir_(fs::temp_directory_path() / ("dorvek-font-cache-" + std::to_string(::getpid()))) {
    // A killed run may have left a folder under a process id now used again; an atlas in it would
    // turn the expected first miss into a hit.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The values are copied into strings before the environment changes, because the pointer
    // getenv returns may not survive that. A variable that was not set is not recorded.
    for (const char* name : {"LOCALAPPDATA", "XDG_DATA_HOME"})
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
    ::unsetenv("LOCALAPPDATA");
    ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  }
  // XDG_DATA_HOME is removed before the saved values return, so it ends up unset if it was unset
  // before the test.
  ~UserFolder() {
    ::unsetenv("XDG_DATA_HOME");
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    fs::remove_all(dir_);
  }

 private:
  fs::path dir_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

// `fonts` points at ImFont objects that `atlas` owns, so the two live and die together. The
// builders return it by unique_ptr, so the atlas itself is not copied or moved.
struct BuiltAtlas {
  ImFontAtlas atlas;
  InstalledFonts fonts;
};

// The toolkit's own embedded font: small, needs no font package.
std::unique_ptr<BuiltAtlas> default_atlas() {
  auto built = std::make_unique<BuiltAtlas>();
  built->fonts.proportional = built->atlas.AddFontDefault();
  // Both roles share one font, so expect_same_atlas must find index 0 for each of them in the
  // restored atlas too.
  built->fonts.monospace = built->fonts.proportional;
  built->fonts.loaded = {"ProggyClean"};
  EXPECT_TRUE(built->atlas.Build());
  return built;
}

// Callers check faces_installed() first, because this bake reads the font files.
std::unique_ptr<BuiltAtlas> interface_atlas() {
  auto built = std::make_unique<BuiltAtlas>();
  built->fonts = add_interface_fonts(built->atlas, FontCoverage::Interface);
  EXPECT_TRUE(built->atlas.Build());
  return built;
}

// Each ASSERT on a size comes before the memcmp that reads that many bytes. A failed ASSERT leaves
// only this function; the calling test goes on.
void expect_same_atlas(const ImFontAtlas& a, const InstalledFonts& fa, const ImFontAtlas& b,
                       const InstalledFonts& fb) {
  ASSERT_EQ(a.TexWidth, b.TexWidth);
  ASSERT_EQ(a.TexHeight, b.TexHeight);
  // The alpha texture has one byte a pixel, so 512 by 64 compares 32768 bytes.
  EXPECT_EQ(0, std::memcmp(a.TexPixelsAlpha8, b.TexPixelsAlpha8,
                           static_cast<std::size_t>(a.TexWidth) * a.TexHeight));
  EXPECT_EQ(a.TexUvWhitePixel.x, b.TexUvWhitePixel.x);
  EXPECT_EQ(a.TexUvWhitePixel.y, b.TexUvWhitePixel.y);
  EXPECT_EQ(0, std::memcmp(a.TexUvLines, b.TexUvLines, sizeof a.TexUvLines));
  EXPECT_TRUE(b.IsBuilt());
  ASSERT_EQ(a.Fonts.Size, b.Fonts.Size);
  for (int f = 0; f < a.Fonts.Size; ++f) {
    const ImFont& x = *a.Fonts[f];
    const ImFont& y = *b.Fonts[f];
    EXPECT_EQ(x.FontSize, y.FontSize);
    EXPECT_EQ(x.Ascent, y.Ascent);
    EXPECT_EQ(x.Descent, y.Descent);
    EXPECT_EQ(x.FallbackChar, y.FallbackChar);
    EXPECT_EQ(x.EllipsisChar, y.EllipsisChar);
    EXPECT_EQ(x.DotChar, y.DotChar);
    EXPECT_EQ(x.FallbackAdvanceX, y.FallbackAdvanceX);
    ASSERT_EQ(x.Glyphs.Size, y.Glyphs.Size);
    EXPECT_EQ(0, std::memcmp(x.Glyphs.Data, y.Glyphs.Data, sizeof(ImFontGlyph) * x.Glyphs.Size));
    ASSERT_EQ(x.IndexAdvanceX.Size, y.IndexAdvanceX.Size);
    EXPECT_EQ(0, std::memcmp(x.IndexAdvanceX.Data, y.IndexAdvanceX.Data,
                             sizeof(float) * x.IndexAdvanceX.Size));
    ASSERT_EQ(x.IndexLookup.Size, y.IndexLookup.Size);
    // The lookup table holds positions in Glyphs, so the order of the glyphs has to survive as
    // well as their contents.
    EXPECT_EQ(0, std::memcmp(x.IndexLookup.Data, y.IndexLookup.Data,
                             sizeof(ImWchar) * x.IndexLookup.Size));
  }
  // The two atlases own different ImFont objects, so a role is compared by the font's position and
  // not by its pointer; -1 means the font is not in that atlas.
  const auto index = [](const ImFontAtlas& atlas, const ImFont* font) {
    for (int i = 0; i < atlas.Fonts.Size; ++i)
      if (atlas.Fonts[i] == font) return i;
    return -1;
  };
  EXPECT_EQ(index(a, fa.proportional), index(b, fb.proportional));
  EXPECT_EQ(index(a, fa.monospace), index(b, fb.monospace));
  EXPECT_EQ(fa.loaded, fb.loaded);
  // What the interface measures with it: the same widths to the bit.
  const char* text = "Свойства — Properties 1:100 …";
  // A wrap width of 0 turns wrapping off and the huge maximum width stops nothing short.
  // Characters the font lacks are measured with its fallback glyph, so that path is compared too.
  const ImVec2 sa = fa.proportional->CalcTextSizeA(13, 1e6f, 0, text);
  const ImVec2 sb = fb.proportional->CalcTextSizeA(13, 1e6f, 0, text);
  EXPECT_EQ(sa.x, sb.x);
  EXPECT_EQ(sa.y, sb.y);
}

// The last four bytes are the CRC-32 of all the bytes before them: in 1000 bytes it covers the
// first 996 and is written at 996. `bytes` must hold at least four.
void rechecksum(std::vector<std::uint8_t>& bytes) {
  const std::size_t body = bytes.size() - 4;
  const auto crc = static_cast<std::uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(body)));
  std::memcpy(bytes.data() + body, &crc, 4);
}

TEST(FontAtlasCache, AnAtlasReadsBackAsItWasBaked) {
  const auto built = default_atlas();
  const std::vector<std::uint8_t> bytes = encode_font_atlas(built->atlas, built->fonts, "key");
  ImFontAtlas restored;
  const auto fonts = decode_font_atlas(bytes, "key", restored);
  ASSERT_TRUE(fonts);
  expect_same_atlas(built->atlas, built->fonts, restored, *fonts);
  // Cleared and built again like any other atlas (a language change).
  restored.Clear();
  restored.AddFontDefault();
  EXPECT_TRUE(restored.Build());
}

TEST(FontAtlasCache, TheInterfaceFontsReadBackAsTheyWereBaked) {
  if (!faces_installed()) GTEST_SKIP() << "the font packages are not installed";
  const auto built = interface_atlas();
  const std::string key = font_atlas_key(FontCoverage::Interface);
  const std::vector<std::uint8_t> bytes = encode_font_atlas(built->atlas, built->fonts, key);
  ImFontAtlas restored;
  const auto fonts = decode_font_atlas(bytes, key, restored);
  ASSERT_TRUE(fonts);
  expect_same_atlas(built->atlas, built->fonts, restored, *fonts);
}

// Another key, a damaged or truncated file: a miss that leaves the atlas
// empty, never a crash or a read past the bytes.
TEST(FontAtlasCache, AnythingButTheSameBakeIsAMiss) {
  const auto built = default_atlas();
  const std::vector<std::uint8_t> good = encode_font_atlas(built->atlas, built->fonts, "key");
  // Every attempt gets a fresh atlas, since decoding needs an empty one. A miss must leave neither
  // fonts nor pixels; a hit is only reported to the caller.
  const auto misses = [](std::span<const std::uint8_t> bytes, std::string_view key) {
    ImFontAtlas atlas;
    const bool hit = decode_font_atlas(bytes, key, atlas).has_value();
    EXPECT_EQ(atlas.Fonts.Size, hit ? atlas.Fonts.Size : 0);
    EXPECT_TRUE(hit || atlas.TexPixelsAlpha8 == nullptr);
    return !hit;
  };
  EXPECT_TRUE(misses(good, "other key"));
  EXPECT_TRUE(misses({}, "key"));
  // Short lengths are tried densely and longer ones in growing steps: 0 to 8 one by one, then 10,
  // 12, 14, 16, 19 and so on. The full length is left out, as it would be a hit.
  for (std::size_t n = 0; n < good.size(); n += 1 + n / 8)
    EXPECT_TRUE(misses(std::span(good).first(n), "key")) << n;
  std::vector<std::uint8_t> longer = good;
  // The extra byte goes in front of the checksum, which is then made to match, so the refusal has
  // to come from the surplus byte itself.
  longer.insert(longer.end() - 4, 0);
  rechecksum(longer);
  EXPECT_TRUE(misses(longer, "key"));
  // One changed byte without a new checksum always misses; with one, any
  // change of the tables is either refused or read within bounds.
  for (std::size_t at = 0; at + 4 < good.size(); at += 1 + at / 64) {
    std::vector<std::uint8_t> bad = good;
    bad[at] ^= 0x5A;
    // CRC-32 catches every change confined to a single byte, so this miss is certain and not just
    // likely.
    EXPECT_TRUE(misses(bad, "key")) << at;
    rechecksum(bad);
    // The result is dropped on purpose: a changed pixel, for one, still makes a well-formed atlas.
    // The checks inside `misses` apply all the same.
    misses(bad, "key");
  }
}

TEST(FontAtlasCache, AStoredAtlasIsReadFromThePerUserFolder) {
  if (!faces_installed()) GTEST_SKIP() << "the font packages are not installed";
  UserFolder folder;
  ImFontAtlas empty;
  // This miss shows the folder starts empty, so the later hit can only come from the store below.
  EXPECT_FALSE(load_cached_font_atlas(FontCoverage::Interface, empty));
  const auto built = interface_atlas();
  ASSERT_FALSE(store_font_atlas(FontCoverage::Interface, built->atlas, built->fonts));
  ImFontAtlas restored;
  const auto fonts = load_cached_font_atlas(FontCoverage::Interface, restored);
  ASSERT_TRUE(fonts);
  expect_same_atlas(built->atlas, built->fonts, restored, *fonts);

  // A file damaged on disk is a miss, not a broken atlas.
  {
    // Opening for both reading and writing keeps the contents; writing alone would truncate the
    // file. The block closes the file, and so flushes the byte, before the next load.
    std::fstream file(font_atlas_cache_path(FontCoverage::Interface),
                      std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(100);
    file.put('\x7f');
  }
  ImFontAtlas after_damage;
  EXPECT_FALSE(load_cached_font_atlas(FontCoverage::Interface, after_damage));
  EXPECT_EQ(after_damage.Fonts.Size, 0);
}

// The worker bakes the full coverage once; the next run's worker reads it.
TEST(FontAtlasCache, TheSecondFullAtlasJobReadsTheFirstOnesBake) {
  if (!faces_installed()) GTEST_SKIP() << "the font packages are not installed";
  UserFolder folder;
  // Each job is destroyed when the lambda returns, so the second starts only after the first is
  // gone. The text after << is evaluated only when the check fails, so an empty error is not
  // dereferenced.
  const auto run_job = [](bool& from_cache) {
    FullFontAtlasJob job(nullptr);
    while (!job.ready()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    from_cache = job.from_cache();
    EXPECT_FALSE(job.store_error()) << *job.store_error();
    return job.take();
  };
  // Both flags start as the opposite of what is expected, so neither can pass by its initial
  // value.
  bool first_cached = true, second_cached = false;
  const auto first = run_job(first_cached);
  const auto second = run_job(second_cached);
  EXPECT_FALSE(first_cached);
  EXPECT_TRUE(second_cached);
  ASSERT_TRUE(first && first->atlas && second && second->atlas);
  expect_same_atlas(*first->atlas, first->fonts, *second->atlas, second->fonts);
  // The results hold plain atlas pointers, freed here only after the comparison, which still reads
  // fonts inside them.
  IM_DELETE(first->atlas);
  IM_DELETE(second->atlas);
}

}  // namespace
}  // namespace dorvek
