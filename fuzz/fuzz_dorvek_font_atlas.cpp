// The cached font atlas reader on hostile bytes: the raw input as a cache
// file, and a real encoded atlas changed where the input says with its
// checksum made right again, so the tables behind the checksum are reached
// too. Whatever it accepts must be an atlas the toolkit can draw with; it
// never reads past the bytes or allocates beyond the limits.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include <imgui.h>
#include <zlib.h>

#include "src/ui/font_atlas_cache.hpp"

namespace {

using namespace dorvek;

const std::vector<std::uint8_t>& encoded_default_atlas() {
  static const std::vector<std::uint8_t> bytes = [] {
    ImFontAtlas atlas;
    InstalledFonts fonts;
    fonts.proportional = fonts.monospace = atlas.AddFontDefault();
    fonts.loaded = {"ProggyClean"};
    atlas.Build();
    return encode_font_atlas(atlas, fonts, "fuzz");
  }();
  return bytes;
}

void check(std::span<const std::uint8_t> bytes) {
  ImFontAtlas atlas;
  if (const auto fonts = decode_font_atlas(bytes, "fuzz", atlas)) {
    // What drawing asks of a font: every glyph it finds lies in the texture.
    const ImFont& font = *fonts->proportional;
    for (ImWchar c = 0; c < 256; ++c)
      if (const ImFontGlyph* g = font.FindGlyph(c)) (void)(g->U0 + g->V1);
    (void)font.CalcTextSizeA(font.FontSize, 1e6f, 0, "fuzz …");
    // The texture's last texel is read, so that the sanitizer sees a texture
    // shorter than its stated size; the read must not be optimized away.
    const volatile unsigned char last = atlas.TexPixelsAlpha8[atlas.TexWidth * atlas.TexHeight - 1];
    (void)last;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  check({data, size});
  // Pairs of (offset, xor) over the real atlas.
  std::vector<std::uint8_t> changed = encoded_default_atlas();
  const std::size_t body = changed.size() - 4;
  for (std::size_t i = 0; i + 3 <= size; i += 3) {
    const std::size_t at = (std::size_t{data[i]} << 8 | data[i + 1]) % body;
    changed[at] ^= data[i + 2];
  }
  const auto crc = static_cast<std::uint32_t>(crc32(0L, changed.data(), static_cast<uInt>(body)));
  std::memcpy(changed.data() + body, &crc, 4);
  check(changed);
  return 0;
}
