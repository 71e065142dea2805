#pragma once

// A small texture the interface paints from (a pattern, a plain white), made
// in the current OpenGL context for the current interface renderer. A new
// window or offscreen frame brings a new context and renderer, in which the
// old name means nothing or another texture: the texture is made again then.

#include <cstdint>
#include <span>

namespace dorvek {

class InterfaceTexture {
 public:
  // `texels` are `width` x `height` RGBA texels, rows from the top, sampled
  // without filtering and repeating. The texture's name, made on the first
  // call in a context; 0 where there is no context or renderer or the name
  // cannot be made.
  unsigned int name(int width, int height, std::span<const std::uint8_t> texels);

 private:
  void* context_ = nullptr;
  void* renderer_ = nullptr;
  unsigned int texture_ = 0;
};

}  // namespace dorvek
