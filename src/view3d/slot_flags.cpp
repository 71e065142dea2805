/*
 * Walks the id-to-slot map and builds each slot's byte from the sets that hold its element, so an
 * id that has no slot leaves no trace in the result.
 */
#include "src/view3d/slot_flags.hpp"

namespace dorvek {

std::vector<std::uint8_t> slot_flags(const View3dState& state, std::uint32_t slot_count,
                                     const std::unordered_set<std::int64_t>& selection,
                                     const std::unordered_set<std::int64_t>& hidden,
                                     std::optional<std::int64_t> hovered) {
  std::vector<std::uint8_t> flags(std::size_t{slot_count} + 1, 0);
  for (const auto& [id, slot] : state.element_slots) {
    // Slot 0 must stay 0, and a slot above slot_count would write past the vector's last index.
    if (slot == 0 || slot > slot_count) continue;
    std::uint8_t f = 0;
    if (selection.contains(id)) f |= kFlagHighlighted;
    if (hidden.contains(id)) f |= kFlagHidden;
    if (hovered && *hovered == id) f |= kFlagHover;
    if (state.highlight_a.contains(id)) f |= kFlagSetGreen;
    if (state.highlight_b.contains(id)) f |= kFlagSetAmber;
    if (state.highlight_c.contains(id)) f |= kFlagSetRed;
    flags[slot] = f;
  }
  return flags;
}

}  // namespace dorvek
