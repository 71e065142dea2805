// Which anchors point at elements that are not in the Revit file yet.

#include "src/review_issues/anchor.hpp"

#include <gtest/gtest.h>

namespace dorvek {
namespace {

ElementsAnchor elements_with(std::initializer_list<std::int64_t> ids) {
  ElementsAnchor anchor;
  for (const std::int64_t id : ids) {
    ElementContext element;
    element.id = id;
    anchor.elements.push_back(std::move(element));
  }
  return anchor;
}

TEST(Anchor, UnsavedElementIdsAreTheNegativeOnes) {
  AreaAnchor polygon_only;
  polygon_only.polygon_m = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  AreaAnchor area_with_new;
  area_with_new.element_ids = {7, -12};
  AreaAnchor area_saved;
  area_saved.element_ids = {7, 0};
  LinkedElementAnchor linked;
  linked.source_element_id = -5;  // another model's element: never ours to save
  const struct {
    Anchor anchor;
    bool unsaved;
  } cases[] = {
      {elements_with({}), false},
      {elements_with({12, 40}), false},
      {elements_with({12, 40, -3}), true},
      {polygon_only, false},
      {area_with_new, true},
      {area_saved, false},
      {linked, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(has_unsaved_element_ids(cases[i].anchor), cases[i].unsaved) << "case " << i;
}

}  // namespace
}  // namespace dorvek
