#pragma once

// The template walls of a read document: for each wall type the sample wall
// a new wall of that type is copied from, and the wall a new wall of no
// chosen type is copied from. A sample is a box wall whose record a copy
// can be written from: a plain box wall standing alone is preferred to one
// joined only at its ends; of the walls of the best rank the first by id is
// chosen.

#include <map>
#include <optional>

#include "src/model/model_records.hpp"

namespace quelmar {
struct ModelGeometry;
}  // namespace quelmar

namespace dorvek {

// The wall type -> sample wall table and the template wall.
struct TemplateWalls {
  std::map<ElementId, ElementId> by_type;
  std::optional<ElementId> template_wall;
};

// The choice among the walls offered to it in ascending id order. Choices
// made over parts of the elements, each offered its part in id order, merge
// into the choice over all of them, in any order of merging: the element
// build chooses run by run on the pool, as it builds.
class TemplateWallChoice {
 public:
  // An element that is no wall, or no box wall, changes nothing.
  void offer(ElementId id, const Element& element, const quelmar::ModelGeometry& catalog);
  void merge(const TemplateWallChoice& other);
  TemplateWalls result() const;

 private:
  // A rank of 0: nothing chosen.
  struct Ranked {
    int rank = 0;
    ElementId id = 0;
    std::optional<ElementId> type;
  };
  // Whether `candidate` is chosen over `held`: the higher rank, then the
  // lower id.
  static bool better(const Ranked& candidate, const Ranked& held);

  std::map<ElementId, Ranked> by_type_;
  Ranked best_;
};

// The choice over the current elements, offered one after another.
TemplateWalls choose_template_walls(const std::map<ElementId, Element>& elements,
                                    const quelmar::ModelGeometry& catalog);

}  // namespace dorvek
