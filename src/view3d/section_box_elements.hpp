#pragma once

// Which elements lie in a box of the 3D view: the element filters that honour
// the view's clip slabs, and the list of elements a section box holds (the
// separating-axis test of an oriented box against each element's box).

#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "src/view3d/picking.hpp"
#include "src/view3d/scene_input.hpp"
#include "src/view3d/section_box.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

// A slab of half-thickness `half` about the slabs' common centre, across a
// unit normal; `abs_normal` is the normal's component-wise absolute value.
struct ClipSlab {
  glm::vec3 normal{0.0f, 0.0f, 1.0f};
  glm::vec3 abs_normal{0.0f, 0.0f, 1.0f};
  float half = 0.0f;
};

struct ClipSlabs {
  glm::vec3 centre{0.0f};  // scene coordinates
  std::vector<ClipSlab> slabs;
};

// The element's box (model feet): its wall layer solid's when the view built
// one, else its own.
ModelBox element_model_box(const View3dState& state, const SceneElement& element);

// Whether the element's box, relative to the view origin, meets every slab;
// an empty slab list holds everything.
bool element_in_clip_planes(const View3dState& state, const ClipSlabs& slabs,
                            const SceneElement& element);

// The slabs whose intersection an element box must meet to overlap the
// oriented section box: one per separating axis (the box's axes, the scene's
// and their cross products, degenerate ones left out).
ClipSlabs section_box_slabs(const SectionBox& box);

// The shown elements of the built scene (and the historical ones the view
// shows) whose boxes overlap `box`, not hidden: ascending, no repeats. None
// while the model is hidden or fully transparent.
std::vector<std::int64_t> elements_in_section_box(const View3dState& state, const SceneModel& model,
                                                  const SectionBox& box, const HiddenSet& hidden);

}  // namespace dorvek
