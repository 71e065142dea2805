/*
 * Decodes the window icon, multiplies its colours by alpha and uploads the result as an OpenGL
 * texture; a failed decode returns before any OpenGL call is made.
 */
#include "src/ui/brand_icon.hpp"

#include <GL/gl.h>

#include "src/ui/shown_texture_changes.hpp"
#include "src/ui/window_icon.hpp"

namespace dorvek {

std::optional<std::vector<std::uint8_t>> brand_icon_pixels(std::span<const unsigned char> stream) {
  std::vector<unsigned char> rgba = decode_window_icon(stream);
  // The loop below steps by four bytes and reads i + 3, so it relies on this exact size.
  if (rgba.size() != kWindowIconBytes) return std::nullopt;
  std::vector<std::uint8_t> out(rgba.begin(), rgba.end());
  for (std::size_t i = 0; i < out.size(); i += 4) {
    // Adding 127 before dividing rounds to the nearest value: 100 at alpha 128 gives 12927 / 255 =
    // 50.
    const unsigned alpha = out[i + 3];
    for (std::size_t c = 0; c < 3; ++c)
      out[i + c] = static_cast<std::uint8_t>((out[i + c] * alpha + 127) / 255);
  }
  return out;
}

std::optional<BrandIconTexture> load_brand_icon() {
  const std::optional<std::vector<std::uint8_t>> pixels = brand_icon_pixels(window_icon_zlib());
  if (!pixels) return std::nullopt;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  if (texture == 0) return std::nullopt;
  glBindTexture(GL_TEXTURE_2D, texture);
  // The default minifying filter needs mipmaps; with level 0 alone the texture would be
  // incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Pixel store state is shared by the whole context, so the alignment is set here; rows of 4-byte
  // pixels fit it without padding.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWindowIconSide, kWindowIconSide, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, pixels->data());
  glBindTexture(GL_TEXTURE_2D, 0);
  note_shown_texture_change();
  return BrandIconTexture{texture, kWindowIconSide, kWindowIconSide};
}

}  // namespace dorvek
