#include "quelmar/schema/free_family_categories.hpp"

#include <cstdint>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/support/test_paths.hpp"

namespace quelmar {
namespace {

// A misspelt name would silently turn a whole category immovable, so every
// listed name must be one of the published built-in categories, once.
TEST(FreeFamilyCategories, EveryNameIsOnePublishedCategory) {
  std::ifstream in(dorvek::test_paths::source_dir() / "data/builtins/builtin_category.tsv");
  ASSERT_TRUE(in);
  std::set<std::string, std::less<>> published;
  for (std::string line; std::getline(in, line);)
    if (const auto tab = line.find('\t'); tab != std::string::npos)
      published.insert(line.substr(tab + 1));
  ASSERT_GT(published.size(), 1000u);
  std::set<std::string_view> seen;
  for (const std::string_view name : free_family_category_names()) {
    EXPECT_TRUE(published.contains(name)) << name;
    EXPECT_TRUE(seen.insert(name).second) << name << " listed twice";
  }
}

TEST(FreeFamilyCategories, DecidesByIdAndRefusesIdsOutsideThirtyTwoBits) {
  struct Case {
    std::int64_t id;
    bool free;
  };
  for (const Case c : {Case{-2000080, true},   // furniture
                       Case{-2008234, true},   // plumbing equipment
                       Case{-2000011, false},  // walls belong to no family
                       Case{-2000023, false},  // doors stand in their host
                       Case{0, false}, Case{-2000080LL - (1LL << 32), false}})
    EXPECT_EQ(is_free_family_category(c.id), c.free) << c.id;
  EXPECT_EQ(category_builtin_name(-2000080), std::optional<std::string_view>("OST_Furniture"));
  EXPECT_FALSE(category_builtin_name(std::int64_t{INT32_MIN} - 1));
}

}  // namespace
}  // namespace quelmar
