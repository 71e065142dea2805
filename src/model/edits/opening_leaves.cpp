/*
 * Builds the mesh of a window or door from boxes laid out along the wall, above its base and
 * across its thickness, with 0 across as the middle of the wall. `opening_leaf_mesh` turns the
 * opening's feet into millimetres, the two `add_` functions work in millimetres throughout, and
 * `mesh_add_axis_box` turns each box back into feet. A size added to either function must
 * therefore be in millimetres.
 */
#include "src/model/edits/opening_leaves.hpp"

#include <algorithm>

#include "quelmar/base/units.hpp"
#include "src/model/edits/drafted_walls.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;
// A leaf needs this much room beyond its frame, in both directions.
constexpr double kMinLeafMm = 0.05 * kMillimetresPerFoot;

void add_window(MeshBuilder& m, const WallLayout& w, double from, double to, double bottom,
                double top) {
  const double t = w.thickness * kMillimetresPerFoot;
  // The frame stands 8 mm out of each wall face: in a 200 mm wall it reaches from -108 to 108.
  const double frame = t / 2 + 8;
  mesh_add_axis_box(m, w, from + 6, from + 60, bottom + 6, top - 6, -frame, frame);
  mesh_add_axis_box(m, w, to - 60, to - 6, bottom + 6, top - 6, -frame, frame);
  mesh_add_axis_box(m, w, from + 6, to - 6, top - 60, top - 6, -frame, frame);
  mesh_add_axis_box(m, w, from + 6, to - 6, bottom + 6, bottom + 60, -frame, frame);
  // The sill runs 20 mm past the opening at each end and 38 mm past each wall face.
  mesh_add_axis_box(m, w, from - 20, to + 20, bottom + 6, bottom + 40, -(t / 2 + 38), t / 2 + 38);
  // Sizes come back from feet: a window drawn 850 mm wide is 850 mm, not a
  // rounding above it.
  constexpr double kRounding = 1e-6;
  if (to - from > 850 + kRounding) {
    const double centre = (from + to) / 2;
    mesh_add_axis_box(m, w, centre - 22, centre + 22, bottom + 60, top - 60, -34, 34);
  }
  if (top - bottom > 1100 + kRounding) {
    const double b = bottom + 6, tt = top - 6;
    // The crossbar sits 68 percent of the way up: with the bottom at 0 and the top at 1400, z is 6
    // + 0.68 * 1388 = 949.84.
    const double z = b + 0.68 * (tt - b);
    mesh_add_axis_box(m, w, from + 60, to - 60, z - 22, z + 22, -34, 34);
  }
  mesh_add_axis_box(m, w, from + 60, to - 60, bottom + 60, top - 60, -10, 10);
}

void add_door(MeshBuilder& m, const WallLayout& w, double from, double to, double bottom,
              double top, bool flip) {
  const double t = w.thickness * kMillimetresPerFoot;
  const double frame = t / 2 + 14;
  mesh_add_axis_box(m, w, from, from + 52, bottom, top, -frame, frame);
  mesh_add_axis_box(m, w, to - 52, to, bottom, top, -frame, frame);
  mesh_add_axis_box(m, w, from, to, top - 52, top, -frame, frame);
  mesh_add_axis_box(m, w, from + 52, to - 52, bottom, bottom + 18, -t / 2, t / 2);
  // The leaf needs an opening wider than 127.24 mm and higher than 89.24 mm. Below that only the
  // frame and threshold are made, since the leaf's box would shrink to a sliver or have its ends
  // reversed.
  if (!(to - 56 > from + 56 + kMinLeafMm && top - 56 > bottom + 18 + kMinLeafMm)) return;
  // In a 200 mm wall the leaf's centre lies 44 mm off the middle, so it fills 22 to 66, or -66 to
  // -22 when flipped. Flipping does not move the handle to the other end.
  const double c = flip ? -0.22 * t : 0.22 * t;
  mesh_add_axis_box(m, w, from + 56, to - 56, bottom + 18, top - 56, c - 22, c + 22);
  const double x = (to - 56) - 75;
  // The handle is 1050 mm above the bottom, or 100 mm below the leaf's top on a low door: a door
  // from 0 to 1000 gets min(1050, 844) = 844.
  const double h = std::min(bottom + 1050, (top - 56) - 100);
  for (const double k : {-1.0, 1.0}) {
    const double face = c + 22 * k;
    // Measures outward from the face that `k` selects and returns the range in ascending order.
    // With the leaf at 22 to 66, `across(0, 55)` gives -33 to 22 on one side and 66 to 121 on the
    // other.
    const auto across = [&](double a, double b) {
      return std::pair{std::min(face + a * k, face + b * k), std::max(face + a * k, face + b * k)};
    };
    const auto [rose0, rose1] = across(0, 55);
    mesh_add_axis_box(m, w, x - 12, x + 12, h - 12, h + 12, rose0, rose1);
    const auto [lever0, lever1] = across(37, 55);
    // The lever is cut off at the leaf's edge: in an opening from 0 to 200, x is 69 and the lever
    // starts at 56 instead of -46.
    mesh_add_axis_box(m, w, std::max(x - 115, from + 56), x + 12, h - 12, h + 12, lever0, lever1);
  }
}

}  // namespace

void mesh_add_axis_box(MeshBuilder& mesh, const WallLayout& layout, double along0, double along1,
                       double above0, double above1, double across0, double across1) {
  mesh_add_wall_box(mesh, layout, {along0 / kMillimetresPerFoot, along1 / kMillimetresPerFoot},
                    {above0 / kMillimetresPerFoot, above1 / kMillimetresPerFoot},
                    {across0 / kMillimetresPerFoot, across1 / kMillimetresPerFoot});
}

MeshBuilder opening_leaf_mesh(const WallLayout& layout, const WallOpening& o) {
  MeshBuilder mesh;
  const double from = o.from * kMillimetresPerFoot, to = o.to * kMillimetresPerFoot;
  const double bottom = o.bottom * kMillimetresPerFoot, top = o.top * kMillimetresPerFoot;
  if (o.is_door)
    add_door(mesh, layout, from, to, bottom, top, o.flip);
  else
    add_window(mesh, layout, from, to, bottom, top);
  return mesh;
}

}  // namespace dorvek
