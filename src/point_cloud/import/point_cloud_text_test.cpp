/*
 * Checks the text helpers on point lines, lists and NPY headers, draining the splitters until they
 * return none and comparing the pieces in order.
 */
#include "src/point_cloud/import/point_cloud_text.hpp"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

TEST(PointCloudTextTest, PointFieldsSkipEveryKindOfSeparator) {
  std::string_view line = "1.5, 2 ;3\r\n";
  std::vector<std::string_view> fields;
  while (auto f = next_point_field(line)) fields.push_back(*f);
  EXPECT_EQ(fields, (std::vector<std::string_view>{"1.5", "2", "3"}));
  std::string_view empty = " ,;\t";
  EXPECT_EQ(next_point_field(empty), std::nullopt);
}

TEST(PointCloudTextTest, ListItemsAreTrimmedAndNeverEmpty) {
  // Brackets are not separators, so they stay on their pieces; after the last comma ")" is a piece
  // of its own.
  ListItemSplitter shape("(3, 4,)", ',');
  std::vector<std::string_view> items;
  while (auto item = shape.next()) items.push_back(*item);
  EXPECT_EQ(items, (std::vector<std::string_view>{"(3", "4", ")"}));
  // U+00A0 and U+3000 are white space outside ASCII, and the pieces around the last commas are
  // blank.
  ListItemSplitter plain(" 10 ,\u00A0 20\u3000,, ", ',');
  items.clear();
  while (auto item = plain.next()) items.push_back(*item);
  EXPECT_EQ(items, (std::vector<std::string_view>{"10", "20"}));
  ListItemSplitter none("", ',');
  EXPECT_EQ(none.next(), std::nullopt);
}

TEST(PointCloudTextTest, NpyHeaderValueIsTheRestAfterTheColon) {
  std::string_view header = "{'descr': '<f4', 'fortran_order': False, 'shape': (10, 3), }";
  EXPECT_EQ(npy_header_value(header, "descr"),
            "'<f4', 'fortran_order': False, 'shape': (10, 3), }");
  EXPECT_EQ(npy_header_value(header, "shape"), "(10, 3), }");
  EXPECT_EQ(npy_header_value("{'descr': '<f4'}", "shape"), std::nullopt);
  EXPECT_EQ(npy_header_value("{'shape' (1,)}", "shape"), std::nullopt);
  // Key and colon are present but the value is blank, which gives an empty view, not none.
  EXPECT_EQ(npy_header_value("'shape':   ", "shape"), "");
}

}  // namespace
}  // namespace dorvek
