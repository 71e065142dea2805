/*
 * Checks when the kept category list is reused and when it is built again. The tests compare it
 * with distinct_category_names called directly on a model, and change elements without raising the
 * revision so that a kept list and a fresh one differ.
 */
#include "src/app/clash_window/clash_set_categories.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/export/schedules/schedule_table.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

// The map key and the element's own id must agree; emplace leaves an element already stored under
// that id as it was.
void add_element(Model& model, ElementId id, const char* ifc) {
  Element e;
  e.id = id;
  e.ifc = ifc;
  model.elements.emplace(id, e);
}

Model walls_and_doors() {
  Model model;
  model.name = "Проект";
  add_element(model, 1, "IFCWALL");
  add_element(model, 2, "IFCDOOR");
  add_element(model, 3, "IFCWALL");
  return model;
}

TEST(ClashSetCategories, ListsTheModelsCategoriesOncePerRevision) {
  Model model = walls_and_doors();
  ClashSetCategories kept;
  // A copy, because of() returns a reference to its own member, which the next listing overwrites.
  const std::vector<std::string> first = kept.of(model);
  EXPECT_EQ(first, distinct_category_names(model));
  ASSERT_EQ(first.size(), 2u);

  // A change the model's revision does not tell: the kept list is shown,
  // so nothing was listed again.
  model.elements.at(2).ifc = "IFCSLAB";
  EXPECT_EQ(kept.of(model), first);

  ++model.revision;
  EXPECT_EQ(kept.of(model), distinct_category_names(model));
  EXPECT_NE(kept.of(model), first);
}

TEST(ClashSetCategories, ListsAgainForAnotherModelOrOneOfAnotherSize) {
  struct Case {
    const char* what;
    void (*change)(Model&);
  };
  const Case cases[] = {
      {"an element added at the same revision", [](Model& m) { add_element(m, 4, "IFCSLAB"); }},
      {"another model name at the same revision", [](Model& m) {
         // The name alone would list equal categories again, so a category changes too and makes
         // the new listing visible.
         m.name = "Другой";
         m.elements.at(2).ifc = "IFCSLAB";
       }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model model = walls_and_doors();
    ClashSetCategories kept;
    const std::vector<std::string> first = kept.of(model);
    c.change(model);
    EXPECT_EQ(kept.of(model), distinct_category_names(model));
    EXPECT_NE(kept.of(model), first);
  }
  // A second model of the same name, size and revision is still its own.
  Model one = walls_and_doors();
  Model other = walls_and_doors();
  other.elements.at(2).ifc = "IFCSLAB";
  ClashSetCategories kept;
  ASSERT_NE(distinct_category_names(one), distinct_category_names(other));
  EXPECT_EQ(kept.of(one), distinct_category_names(one));
  EXPECT_EQ(kept.of(other), distinct_category_names(other));
  // Only the last model's list is kept, so going back to the first one lists again.
  EXPECT_EQ(kept.of(one), distinct_category_names(one));
}

}  // namespace
}  // namespace dorvek
