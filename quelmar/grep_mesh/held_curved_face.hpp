#pragma once

// A curved face whose refinement waits until its element is known to be
// drawn. Most of a curved body's meshing is refining its faces, and the
// geometry scan meshes many records whose meshes its finish then drops
// (family forms, types nothing places, hidden masses), which it can tell
// only once every record is read. So the scan holds each curved face as its
// loops triangulate, unrefined, and the finish refines the faces of the
// elements it keeps (`draw_held_faces`, graphics_walk.hpp); the others are
// let go.
//
// A face is held only once its unrefined points all lie on the surface,
// and the refinement never takes a midpoint the surface cannot place, so a
// held face always draws: a build with a held face has geometry exactly
// when the build drawn in full does.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "quelmar/grep_mesh/transform.hpp"

namespace quelmar {

struct HeldCurvedFaceSurface;  // the face's surface (face_triangulation.hpp)

struct HeldCurvedFace {
  // Shared, never changed: a copied build holds the same surface.
  std::shared_ptr<const HeldCurvedFaceSurface> surface;
  std::vector<std::array<double, 2>> points;  // unscaled parameters
  std::vector<std::uint32_t> indices;         // as the loops triangulate
  std::vector<std::uint64_t> outline_edges;   // edge keys, ascending
  double orientation = 1;                     // -1 where the face runs against its surface
  std::int64_t material_id = kNoMaterial;
  std::uint16_t surface_tag = 0;  // for the diagnostics' surface statistics
  // The node's placement within the record; the identity is drawn without
  // arithmetic, as a face drawn at once is.
  bool transformed = false;
  Transform transform;
  // What the record drew after this face, up to the next held one.
  GeometryMesh after;

  // Alike when they hold the same triangulation of the same surface class;
  // the surface itself is compared by identity.
  friend bool operator==(const HeldCurvedFace&, const HeldCurvedFace&) = default;
};

// A build's held faces in drawing order, in one word where it holds none:
// the scan keeps a build for every element with graphics, and most hold
// no curved face.
class HeldCurvedFaces {
 public:
  HeldCurvedFaces() = default;
  HeldCurvedFaces(const HeldCurvedFaces& other)
      : faces_(other.faces_ ? std::make_unique<std::vector<HeldCurvedFace>>(*other.faces_)
                            : nullptr) {}
  HeldCurvedFaces(HeldCurvedFaces&&) noexcept = default;
  HeldCurvedFaces& operator=(const HeldCurvedFaces& other) {
    if (this != &other) *this = HeldCurvedFaces(other);
    return *this;
  }
  HeldCurvedFaces& operator=(HeldCurvedFaces&&) noexcept = default;
  ~HeldCurvedFaces() = default;

  bool empty() const { return !faces_ || faces_->empty(); }
  std::size_t size() const { return faces_ ? faces_->size() : 0; }
  void push_back(HeldCurvedFace&& face) {
    if (!faces_) faces_ = std::make_unique<std::vector<HeldCurvedFace>>();
    faces_->push_back(std::move(face));
  }
  void shrink_to_fit() {
    if (faces_) faces_->shrink_to_fit();
  }
  HeldCurvedFace& operator[](std::size_t i) { return (*faces_)[i]; }
  const HeldCurvedFace& operator[](std::size_t i) const { return (*faces_)[i]; }
  HeldCurvedFace& back() { return faces_->back(); }
  HeldCurvedFace* begin() { return faces_ ? faces_->data() : nullptr; }
  HeldCurvedFace* end() { return faces_ ? faces_->data() + faces_->size() : nullptr; }
  const HeldCurvedFace* begin() const { return faces_ ? faces_->data() : nullptr; }
  const HeldCurvedFace* end() const { return faces_ ? faces_->data() + faces_->size() : nullptr; }

  friend bool operator==(const HeldCurvedFaces& a, const HeldCurvedFaces& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  std::unique_ptr<std::vector<HeldCurvedFace>> faces_;
};

}  // namespace quelmar
