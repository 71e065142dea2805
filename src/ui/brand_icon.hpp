#pragma once

// The brand icon inside the interface (a panel of the frame, the start
// screen): the window icon's picture as a texture of the interface toolkit.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace dorvek {

// The 64 x 64 pixels of an icon stream with colour multiplied by alpha
// (rounded), as the toolkit draws them; none for a damaged stream or one
// that does not hold exactly 16,384 bytes.
std::optional<std::vector<std::uint8_t>> brand_icon_pixels(std::span<const unsigned char> stream);

// A texture uploaded for the toolkit ("dorvek_brand_icon": linear
// filtering, clamped edges, no mipmaps).
struct BrandIconTexture {
  std::uint32_t id = 0;  // the OpenGL texture name, the toolkit's texture id
  int width = 0;
  int height = 0;
};

// Uploads the program's icon; needs the window's OpenGL context current.
// None when the icon does not decode. The caller keeps the outcome (not
// loaded, failed, loaded) and asks at most once per window.
std::optional<BrandIconTexture> load_brand_icon();

}  // namespace dorvek
