#pragma once

// The placement of graphics: an affine 3D transform in feet, stored as Revit
// stores instance transforms (three basis vectors and an origin, twelve
// 64-bit floats in the order basis x, basis y, basis z, origin). A point p
// maps to origin + p.x·basis_x + p.y·basis_y + p.z·basis_z; a direction the
// same without the origin. The basis is used as stored: it is neither
// normalised nor required to be orthogonal.

#include <array>

namespace quelmar {

using Vec3 = std::array<double, 3>;

struct Transform {
  Vec3 basis_x{1, 0, 0};
  Vec3 basis_y{0, 1, 0};
  Vec3 basis_z{0, 0, 1};
  Vec3 origin{0, 0, 0};

  static constexpr Transform identity() { return {}; }

  // The twelve numbers in stored order, and back.
  std::array<double, 12> to_array() const;
  static Transform from_array(const std::array<double, 12>& numbers);

  // Every number equal to the identity's exactly (no tolerance: callers use
  // it to skip work, never to decide geometry).
  bool is_identity() const;

  // Inline: the open places every vertex of every placed mesh through
  // these, and a call for each held the transform out of registers.
  Vec3 apply_point(const Vec3& p) const {
    Vec3 out = apply_direction(p);
    for (int i = 0; i < 3; ++i) out[i] += origin[i];
    return out;
  }
  Vec3 apply_direction(const Vec3& d) const {
    Vec3 out{};
    for (int i = 0; i < 3; ++i) out[i] = d[0] * basis_x[i] + d[1] * basis_y[i] + d[2] * basis_z[i];
    return out;
  }
  // (basis_x × basis_y) · basis_z; negative when the transform mirrors.
  double determinant() const;

  // parent ∘ child: the transform that applies `child` first, then `parent`.
  static Transform compose(const Transform& parent, const Transform& child);

  friend bool operator==(const Transform&, const Transform&) = default;
};

}  // namespace quelmar
