#pragma once

// The section box: an oriented box in scene coordinates that limits what the
// 3D view draws and picks, and the geometry every user of it shares (clip
// matrix, corners, face centres, the cap planes of the clipped box, and the
// conversion from the oriented box a saved 3D view stores).
//
// Corner index: bit 0 max (set) or min (clear) on local x, bit 1 on y, bit 2
// on z. Face k = 0..5: local axis k / 2, the minimum side for even k.

#include <array>
#include <cstdint>
#include <optional>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "src/model/records/saved_section_box.hpp"

namespace dorvek {

struct SectionBox {
  glm::vec3 centre{0.0f};
  glm::vec3 rotation{0.0f};  // (a, b, c): R = Rz(a) · Ry(b) · Rx(c)
  glm::vec3 min{0.0f};       // box-local
  glm::vec3 max{0.0f};

  glm::mat3 rotation_matrix() const;
  // Maps the box onto the unit cube [0, 1]³; extents below 0.001 count as 0.001.
  glm::mat4 clip_matrix() const;
  glm::vec3 corner(unsigned bits) const;
  // Aborts on a face index above 5.
  glm::vec3 face_center(unsigned face) const;

  friend bool operator==(const SectionBox&, const SectionBox&) = default;
};

// Corner pairs of the twelve box edges, in drawing and hit-test order.
inline constexpr std::array<std::array<std::uint8_t, 2>, 12> kSectionBoxEdges{{{0, 1},
                                                                               {2, 3},
                                                                               {4, 5},
                                                                               {6, 7},
                                                                               {0, 2},
                                                                               {1, 3},
                                                                               {4, 6},
                                                                               {5, 7},
                                                                               {0, 4},
                                                                               {1, 5},
                                                                               {2, 6},
                                                                               {3, 7}}};

// One face of the clipped box: its outward plane (n, −n·c0) and its corners.
struct Cap {
  glm::vec4 plane{0.0f};
  std::array<glm::vec4, 4> corners{};
};

// The six faces of the box a clip matrix keeps, in face order.
std::array<Cap, 6> section_box_caps(const glm::mat4& clip);

// None unless the basis is a finite proper orthonormal frame (tolerance 1e-6)
// and the box has a positive finite size once narrowed to 32 bits.
std::optional<SectionBox> section_box_from_oriented_bounds(
    const std::array<double, 3>& scene_origin, const SavedSectionBox& saved);

}  // namespace dorvek
