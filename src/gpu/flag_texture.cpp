/*
 * Sizes the flag texture by fixing its width first and then rounding the slots up to full rows.
 */
#include "src/gpu/flag_texture.hpp"

#include <algorithm>

namespace dorvek {

FlagTextureSize flag_texture_size(std::uint64_t slots, std::uint32_t max_texture_dimension) {
  const std::uint32_t max_dim = std::max<std::uint32_t>(max_texture_dimension, 1);
  FlagTextureSize out;
  out.width = std::min<std::uint32_t>(max_dim, 4096);
  // At width 4096, 4097 slots take 2 rows.
  const std::uint64_t rows = (slots + out.width - 1) / out.width;
  out.height = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(rows, 1, max_dim));
  return out;
}

}  // namespace dorvek
