#pragma once

// The per-slot flag texture the 3D renderer and the plan-line renderer share
// in layout: one byte per element slot, slot s at texel (s mod W, s div W),
// W at most 4096, as many rows as the highest slot needs (at least one, at
// most the device's largest texture size).

#include <cstdint>

namespace dorvek {

struct FlagTextureSize {
  std::uint32_t width = 1, height = 1;
  friend bool operator==(const FlagTextureSize&, const FlagTextureSize&) = default;
};

// `slots`: the number of slots including slot 0 (highest slot + 1).
FlagTextureSize flag_texture_size(std::uint64_t slots, std::uint32_t max_texture_dimension);

}  // namespace dorvek
