#pragma once

// The cosine and sine of an angle, kept by the thread by the angle's bits.
// A curved face turns its points by the angles of its surface (cylinders,
// cones): the refinement measures the midpoints of edges that share their
// angles by rows and columns, its new points are then lifted and their
// normals worked out at the same angles, and a building's curved faces
// repeat their angles from element to element. The cosine and sine were
// most of what each of those cost: 2021_Floor's open worked out 62760
// cosines with their sines, and 14848 of each apart for its cones' normals,
// where a table the refinement held for one face met 29% of its angles
// again. Kept here in 4096 slots, the open works out 55223; 1024 slots
// left 75772, 8192 slots 45561 (41% of the refinement's angles were new
// to their face).
//
// A slot holds the values of the last angle met whose bits hash to it: the
// values belong to the bits alone, so nothing kept is ever stale and the
// table is never cleared. In thread-local storage, zero-filled as each
// thread starts (a slot holds the complement of its angle's bits, so zero
// is the all-ones word, which no slot holds: that angle is worked out each
// time), it needs no setup and no heap. Every thread of the process starts
// with one, 96 KB, touched as the thread starts whether it turns or not:
// twice the slots saved 2021_Floor's open a further 1.3 M instructions of
// its 264 M, for 192 KB of every thread.

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace quelmar {

namespace angle_cos_sin_detail {

inline constexpr unsigned kSlotBits = 12;

struct Slot {
  std::uint64_t flipped_bits;
  double cos_u, sin_u;
};

struct Table {
  std::array<Slot, std::size_t{1} << kSlotBits> slots;
};

constinit inline thread_local Table kept{};

}  // namespace angle_cos_sin_detail

// {std::cos(u), std::sin(u)}, the same bits.
inline std::array<double, 2> kept_cos_sin(double u) {
  namespace d = angle_cos_sin_detail;
  const auto flipped = ~std::bit_cast<std::uint64_t>(u);
  const std::size_t slot = (flipped * 0x9E3779B97F4A7C15ull) >> (64 - d::kSlotBits);
  d::Slot& s = d::kept.slots[slot];
  if (s.flipped_bits != flipped || flipped == 0) {
    s = {flipped, std::cos(u), std::sin(u)};
  }
  return {s.cos_u, s.sin_u};
}

}  // namespace quelmar
