#pragma once

// The per-slot flag byte the renderer reads for every element of the scene:
// selection, hidden, hover and the three review highlight sets.

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "src/view3d/view3d_state.hpp"

namespace dorvek {

inline constexpr std::uint8_t kFlagHighlighted = 1;
inline constexpr std::uint8_t kFlagHidden = 2;
inline constexpr std::uint8_t kFlagHover = 8;
inline constexpr std::uint8_t kFlagSetGreen = 16;
inline constexpr std::uint8_t kFlagSetAmber = 32;
inline constexpr std::uint8_t kFlagSetRed = 64;

// One byte per slot, index = slot (slot 0, no element, stays 0).
std::vector<std::uint8_t> slot_flags(const View3dState& state, std::uint32_t slot_count,
                                     const std::unordered_set<std::int64_t>& selection,
                                     const std::unordered_set<std::int64_t>& hidden,
                                     std::optional<std::int64_t> hovered);

}  // namespace dorvek
