#pragma once

// The triangles of the last small rings a thread cut, by their points'
// bits. The faces of a building repeat their shapes in their surfaces'
// own parameters (a wall's sides, its ends, every copy of a wall type
// placed again), so many of the small rings a face hands over were cut
// before: their triangles are copied instead of cut again. Ear clipping
// reads nothing but the points, so a ring of the same bits is cut into the
// same triangles: copied, they are the ones cutting gives, one for one.
//
// Held in place, a fixed number of rings of a few points each, a slot
// chosen by the points' bits: a ring meeting another in its slot takes it.
// Looking a ring up and keeping it costs some two fifths of cutting it, so
// a thread whose rings seldom come again (a file of few walls alike) rests
// the memory a while: its rings are then cut as if it held none.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "quelmar/grep_mesh/ear_clipping.hpp"

namespace quelmar {

struct RememberedRings {
  // Rings of up to this many points are remembered: those of a building's
  // faces have four to six.
  static constexpr std::size_t kMostPoints = 8;
  // The corners of a ring's triangles where they are its points less two,
  // as every ring the first lap of ears finishes has them; one the walk's
  // later passes cut into more is cut again each time.
  static constexpr std::size_t kMostCorners = 3 * (kMostPoints - 2);
  static constexpr unsigned kSlotBits = 8;

  struct Ring {
    std::uint8_t point_count = 0;  // none held
    std::uint8_t corner_count = 0;
    // As the list holds them, so that they are copied as they are.
    std::array<std::uint32_t, kMostCorners> corners;
    std::array<std::array<double, 2>, kMostPoints> points;
  };
  std::array<Ring, std::size_t{1} << kSlotBits> rings{};

  // Rings looked up in the current round and found among them, and the
  // rings left to cut without the memory. A round of kRoundRings in which
  // fewer than a third were found rests it for kRestRings.
  static constexpr std::uint32_t kRoundRings = 256, kRestRings = 4096;
  std::uint32_t looked_up = 0, found = 0, resting = 0;
};

// `ear_clip` of a ring without holes (`points`), its triangles appended to
// `triangles`, through `remembered` for a ring of a few points.
void ear_clip_remembered(std::span<const std::array<double, 2>> points, EarClipWorkspace& workspace,
                         RememberedRings& remembered, std::vector<std::uint32_t>& triangles);

}  // namespace quelmar
