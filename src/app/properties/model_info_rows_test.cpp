// The rows of "Сведения модели" for one element: which rows there are and
// what they say, as the edge cases of element ids, class maps, IFC classes
// and wall lines give them.

#include "src/app/properties/model_info_rows.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/app/properties/palette_fixture.hpp"
#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

// label=value for text rows, label=[x] or label=[ ] for the pin row.
std::vector<std::string> shown(const Model& model, const Element& element) {
  // Flattening each row to one string lets a case compare labels, values and order at once. Tips
  // are left out, so a changed tip does not fail this test.
  std::vector<std::string> out;
  for (const ModelInfoRow& row : model_info_rows(model, element))
    out.push_back(row.label + "=" + (row.pin_row ? (row.pinned ? "[x]" : "[ ]") : row.value));
  return out;
}

TEST(ModelInfoRows, EachRowShowsWhatTheElementIsInTheDocument) {
  // The expected labels are the Russian ones, so the language has to be set before any row is
  // built.
  set_current_language(Language::Russian);
  struct Case {
    const char* behaviour;
    // Edits the case's own model and element before the rows are built; an empty body leaves the
    // fixture wall as it is.
    std::function<void(Model&, Element&)> change;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"a document wall in millimetres",
       [](Model&, Element&) {},
       {"Код элемента=400", "Класс Revit=SWall", "Класс IFC=IFCWALL", "Закреплено (PN)=[ ]",
        "Толщина стены=250 мм"}},
      {"an element made in the editor has a negative id and no document class",
       [](Model&, Element& e) { e.id = -3; },
       {"Код элемента=-3", "Класс IFC=IFCWALL", "Закреплено (PN)=[ ]", "Толщина стены=250 мм"}},
      {"a longer wall class, half a foot thick, in metres",
       [](Model& m, Element& e) {
         e.ifc = "IFCWALLSTANDARDCASE";
         // Half a foot is 0.5 * 304.8 = 152.4 mm, which in metres with three decimals reads 0.152.
         e.wall_line.edit().thickness = 0.5;
         m.unit = LengthUnit::M;
       },
       {"Код элемента=400", "Класс Revit=SWall", "Класс IFC=IFCWALLSTANDARDCASE",
        "Закреплено (PN)=[ ]", "Толщина стены=0.152 м"}},
      {"a wall without a line has no thickness",
       [](Model&, Element& e) { e.wall_line.reset(); },
       {"Код элемента=400", "Класс Revit=SWall", "Класс IFC=IFCWALL", "Закреплено (PN)=[ ]"}},
      {"six letters are no wall class",
       [](Model&, Element& e) { e.ifc = "IFCWAL"; },
       {"Код элемента=400", "Класс Revit=SWall", "Класс IFC=IFCWAL", "Закреплено (PN)=[ ]"}},
      {"an empty IFC class is shown as stored, a pinned element ticked",
       [](Model& m, Element& e) {
         // Clearing the class keeps its row with nothing after the equals sign, but the element no
         // longer counts as a wall, so the thickness row goes although the line is still there.
         e.ifc.clear();
         m.pinned.insert(e.id);
       },
       {"Код элемента=400", "Класс Revit=SWall", "Класс IFC=", "Закреплено (PN)=[x]"}},
  };
  for (const Case& c : cases) {
    // Both are built anew for each case, so a change made by one case cannot reach the next.
    Model model = test::palette_fixture_model();
    Element element = model.elements.at(test::kFixtureWall);
    c.change(model, element);
    EXPECT_EQ(shown(model, element), c.rows) << c.behaviour;
  }
}

}  // namespace
}  // namespace dorvek
