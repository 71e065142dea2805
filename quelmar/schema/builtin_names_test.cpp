/*
 * Compares the compiled id-to-name tables with tab-separated lists read at run time, then with a
 * few fixed ids and labels. read_rows turns a list into id and name pairs, and
 * expect_table_matches runs them through whichever lookup it is given, so categories and
 * parameters meet the same checks. The lists are opened under the source directory, so the tests
 * need the source tree at run time.
 */
#include "quelmar/schema/builtin_names.hpp"

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_paths.hpp"

namespace quelmar {
namespace {

using Rows = std::vector<std::pair<std::int32_t, std::string>>;

// A file that cannot be opened fails the expectation but still returns, with no rows;
// expect_table_matches then stops at its check for an empty list.
Rows read_rows(const std::string& file) {
  std::ifstream in(dorvek::test_paths::source_dir() / "data/builtins" / file);
  EXPECT_TRUE(in) << file;
  Rows rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const auto tab = line.find('\t');
    // "-1\tINVALID" has its tab at 2 and gives -1 and "INVALID". std::stoi throws on text that
    // does not begin with a number, so a list cannot carry a header line.
    rows.emplace_back(std::stoi(line.substr(0, tab)), line.substr(tab + 1));
  }
  return rows;
}

using Lookup = std::optional<std::string_view> (*)(std::int32_t);

// Every row of the published list is found under its id, and the ids next to
// a row that are not rows themselves find nothing.
void expect_table_matches(const Rows& rows, Lookup lookup, std::size_t compiled_count) {
  ASSERT_FALSE(rows.empty());
  // With distinct ids in the list, equal counts and every row found together leave no room for
  // extra compiled rows.
  EXPECT_EQ(compiled_count, rows.size());
  std::set<std::int32_t> ids;
  for (const auto& [id, name] : rows) ids.insert(id);
  for (const auto& [id, name] : rows) {
    const auto found = lookup(id);
    ASSERT_TRUE(found) << id;
    EXPECT_EQ(*found, name) << id;
    // Neighbours catch a search that settles one row off and returns its name without comparing
    // ids. For -1 they are -2 and 0. A row at INT32_MIN or INT32_MAX would overflow here.
    for (const std::int32_t near : {id - 1, id + 1}) {
      if (!ids.contains(near)) {
        EXPECT_FALSE(lookup(near)) << near;
      }
    }
  }
}

TEST(BuiltinNames, CategoryTableMatchesPublishedList) {
  expect_table_matches(read_rows("builtin_category.tsv"), builtin_category_name,
                       builtin_category_count());
}

TEST(BuiltinNames, ParameterTableMatchesPublishedList) {
  expect_table_matches(read_rows("builtin_parameter.tsv"), builtin_parameter_name,
                       builtin_parameter_count());
}

TEST(BuiltinNames, AliasIdsGiveTheKeptName) {
  std::ifstream in(dorvek::test_paths::source_dir() / "data/builtins/aliases.tsv");
  ASSERT_TRUE(in);
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string enumeration, id, kept, alias;
    std::getline(fields, enumeration, '\t');
    std::getline(fields, id, '\t');
    std::getline(fields, kept, '\t');
    std::getline(fields, alias, '\t');
    // Any first field other than "BuiltInCategory" selects the parameter table.
    const auto lookup =
        enumeration == "BuiltInCategory" ? builtin_category_name : builtin_parameter_name;
    const auto found = lookup(std::stoi(id));
    ASSERT_TRUE(found) << line;
    EXPECT_EQ(*found, kept);
    ++checked;
  }
  // Without this, a file with no lines would pass having checked nothing.
  EXPECT_GT(checked, 0);
}

TEST(BuiltinNames, IdsOutsideBothTablesGiveNothing) {
  // INT32_MAX drives the search past the last row, where the index equals the table size and must
  // be refused before it is read; INT32_MIN stays at index 0 and fails the comparison.
  for (const std::int32_t id : {0, 1, -2000001, INT32_MIN, INT32_MAX, -20034101}) {
    EXPECT_FALSE(builtin_category_name(id)) << id;
    EXPECT_FALSE(builtin_parameter_name(id)) << id;
  }
}

TEST(BuiltinNames, TellingRowsAndBounds) {
  EXPECT_EQ(builtin_category_name(-20034100), "OST_StackedWalls_Obsolete_IdInWrongRange");
  EXPECT_EQ(builtin_category_name(-2000002), "OST_MatchAll");
  // The published category list ends in (-1, INVALID), above its highest
  // real id; the table keeps it so that it stays the list row for row.
  EXPECT_EQ(builtin_category_name(-1), "INVALID");
  // A fixed number also notices rows that vanish from the list and the compiled table together.
  EXPECT_EQ(builtin_category_count(), 1212u);
  EXPECT_EQ(builtin_category_name(-2000011), "OST_Walls");
  EXPECT_EQ(builtin_category_name(-2003100), "OST_Sheets");
  EXPECT_EQ(builtin_parameter_name(-1612357), "ALLOW_MULTIPLE_SELECTION");
  EXPECT_EQ(builtin_parameter_name(-1), "INVALID");
  EXPECT_EQ(builtin_parameter_name(-1007102), "LEVEL_ELEV");
}

TEST(BuiltinNames, DisplayLabels) {
  struct Case {
    std::int32_t id;
    const char* label;
  };
  const Case cases[] = {
      {-1001108, "Wall Base Offset"},   // plain words
      {-1010106, "Instance Comments"},  // ALL_MODEL_ prefix removed
      {-1001203, "Mark"},               // ALL_MODEL_MARK: exactly 14 bytes
      {-1001352, "Family Level"},       // _PARAM suffix removed, FAMILY kept
      {-1002051, "Elem Family"},
      {-1, "Invalid"},
  };
  for (const auto& c : cases) {
    const auto label = builtin_parameter_label(c.id);
    ASSERT_TRUE(label) << c.id;
    EXPECT_EQ(*label, c.label) << c.id;
  }
}

TEST(BuiltinNames, DisplayLabelOfEveryParameterIsNonEmptyAndAbsentIdGivesNone) {
  for (const auto& [id, name] : read_rows("builtin_parameter.tsv")) {
    const auto label = builtin_parameter_label(id);
    ASSERT_TRUE(label) << name;
    if (name == "Hosted") {
      EXPECT_EQ(*label, "Hosted");
    }
  }
  EXPECT_FALSE(builtin_parameter_label(0));
  // This id is a category (OST_Walls), so a label here would mean the two tables were mixed.
  EXPECT_FALSE(builtin_parameter_label(-2000011));
}

}  // namespace
}  // namespace quelmar
