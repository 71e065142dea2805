// The exports' remembered lookups must answer as the plain ones do, in any
// order of questions: ascending runs, repeats, jumps back, ids that are
// gone, and more classes than the label memo holds.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/clash_review/category_label_memo.hpp"
#include "src/clash_review/element_lookup_cursor.hpp"
#include "src/export/csv_text/csv_field.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

TEST(ExportLookups, TheElementCursorFindsWhatTheModelFinds) {
  Model model;
  for (std::int64_t id : {-7, -3, 2, 3, 5, 8, 13, 21, 34, 55, 89})
    model.elements.emplace(id, Element(id, {}));
  const std::vector<std::int64_t> questions = {
      2,  3,  3,  5,  8, 13, 21,  34,   55, 89, 90,  // an ascending run past the end
      4,  5,  6,  89, 1, -7, -7,  -5,   -3, 55,      // gaps, repeats, jumps both ways
      34, 21, 13, 8,  0, 2,  200, -100, 89};
  ElementLookupCursor cursor(model);
  for (std::int64_t id : questions) EXPECT_EQ(cursor.find(id), model.element(id)) << id;
  const Model empty;
  ElementLookupCursor empty_cursor(empty);
  EXPECT_EQ(empty_cursor.find(2), nullptr);
}

TEST(ExportLookups, TheLabelMemoAnswersAsTheLabelsDoPastItsSize) {
  std::vector<std::string> classes;
  for (const char* c : {"IFCWALL",
                        "IFCWALLSTANDARDCASE",
                        "IFCDOOR",
                        "IFCWINDOW",
                        "IFCSLAB",
                        "IFCCOVERING",
                        "IFCCOLUMN",
                        "IFCROOF",
                        "IFCBEAM",
                        "IFCRAMP",
                        "IFCPILE",
                        "IFCSTAIR",
                        "IFCPLATE",
                        "IFCMEMBER",
                        "IFCSPACE",
                        "IFCRAILING",
                        "IFCFASTENER",
                        "IFCPLANTING",
                        "IFCFURNITURE",
                        "IFCPIPESEGMENT",
                        "",
                        "X"})
    classes.emplace_back(c);
  CategoryLabelMemo memo;
  for (int round = 0; round < 3; ++round) {
    for (const std::string& c : classes) {
      ASSERT_EQ(memo.label(c), category_label_for_ifc_class(c)) << c;
      ASSERT_EQ(memo.csv_label(c), csv_field(category_label_for_ifc_class(c))) << c;
    }
  }
}

}  // namespace
}  // namespace dorvek
