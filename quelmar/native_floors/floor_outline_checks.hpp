#pragma once

// Whether a floor's boundary loops are one a native writer may move or
// copy: a loop whose sides cross (or cross another loop's), a loop that
// encloses no area, and an outline of more vertices than any slab drawn by
// hand has are refused before a byte is written. A damaged or generated
// file can hold any of these, and each would be carried into the written
// floor unseen.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quelmar {

// More vertices than this is no outline drawn by a person; it also bounds
// the pairwise crossing test below.
inline constexpr std::size_t kMaxFloorOutlineVertices = 4096;

// None for a sound outline, else "floor outline has more than 4096
// vertices", "floor outline has a loop of no area", "floor outline crosses
// itself" (the first that holds, in that order). Sides that meet at their
// shared corner do not cross; any other touch does.
std::optional<std::string> floor_outline_fault(
    const std::vector<std::vector<std::array<double, 2>>>& loops);

}  // namespace quelmar
