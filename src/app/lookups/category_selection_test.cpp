/*
 * Runs both gathering functions over one small set of current and historical elements and compares
 * the exact id sets, down to an empty label set.
 */
#include "src/app/lookups/category_selection.hpp"

#include <gtest/gtest.h>

namespace dorvek {
namespace {

Element element(ElementId id, std::string ifc) {
  Element e;
  e.id = id;
  e.ifc = std::move(ifc);
  return e;
}

TEST(CategorySelection, CurrentThenTakenHistoricalElements) {
  const std::map<ElementId, Element> current{{1, element(1, "IFCWALL")},
                                             {2, element(2, "IFCDOOR")},
                                             {3, element(3, "IFCWALLSTANDARDCASE")}};
  const std::map<ElementId, Element> historical{
      {10, element(10, "IFCWALL")}, {11, element(11, "IFCWALL")}, {12, element(12, "IFCSLAB")}};
  const std::set<ElementId> taken{10, 12};
  const CategorySources sources{current, historical, taken};
  const std::set<std::string> walls{"Стены"};

  std::unordered_set<ElementId> inside{3};  // already there: stays once
  add_elements_in_categories(sources, walls, inside);
  EXPECT_EQ(inside, (std::unordered_set<ElementId>{1, 3, 10}));  // 11 is not taken along

  std::unordered_set<ElementId> outside;
  // Id 3 was seeded into the first set, so its absence here is what shows that IFCWALLSTANDARDCASE
  // shares the label of IFCWALL.
  add_elements_outside_categories(sources, walls, outside);
  EXPECT_EQ(outside, (std::unordered_set<ElementId>{2, 12}));

  // No label is in an empty set, so the first function adds nothing and the second adds every
  // counted element; 11 stays out of both.
  std::unordered_set<ElementId> none;
  add_elements_in_categories(sources, {}, none);
  EXPECT_TRUE(none.empty());
  std::unordered_set<ElementId> all;
  add_elements_outside_categories(sources, {}, all);
  EXPECT_EQ(all, (std::unordered_set<ElementId>{1, 2, 3, 10, 12}));
}

}  // namespace
}  // namespace dorvek
