#include "src/ui/item_labels.hpp"

#include <gtest/gtest.h>

namespace dorvek {
namespace {

// A screen test splits a line at its tabs and takes the label as the rest:
// a label's own line feeds and tabs must not split it, and the rectangle,
// the enabled flag and the selected state keep their columns.
TEST(ItemLabels, EachItemIsOneLineOfSevenColumns) {
  struct Case {
    const char* what;
    LabelledItem item;
    const char* line;
  };
  const Case cases[] = {
      {"a plain enabled button",
       {"Стена", true, std::nullopt, 10, 20, 46, 64},
       "10.0\t20.0\t46.0\t64.0\t1\t-\tСтена"},
      {"a disabled one",
       {"Экспорт", false, std::nullopt, 0.25f, 1.75f, 3, 4},
       "0.2\t1.8\t3.0\t4.0\t0\t-\tЭкспорт"},
      {"a selected toggle",
       {"Виды", true, true, 57, 2, 44, 44},
       "57.0\t2.0\t44.0\t44.0\t1\t1\tВиды"},
      {"an unselected toggle", {"Срез", true, false, 1, 1, 1, 1}, "1.0\t1.0\t1.0\t1.0\t1\t0\tСрез"},
      {"a label of two lines and a tab",
       {"Авто-\nстена\tX", true, std::nullopt, 0, 0, 1, 1},
       "0.0\t0.0\t1.0\t1.0\t1\t-\tАвто- стена X"},
      {"an empty label", {"", true, std::nullopt, 0, 0, 1, 1}, "0.0\t0.0\t1.0\t1.0\t1\t-\t"},
  };
  for (const Case& c : cases) EXPECT_EQ(item_label_line(c.item), c.line) << c.what;
}

TEST(ItemLabels, NothingIsKeptWithoutTheVariable) {
  if (item_labels_recording()) GTEST_SKIP() << "DORVEK_ITEM_LABELS is set for this run";
  describe_item("Стена");
  EXPECT_TRUE(take_described_items().empty());
}

}  // namespace
}  // namespace dorvek
