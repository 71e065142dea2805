#include "quelmar/base/shared_text.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

TEST(SharedText, IsAValueLikeTheTextItHolds) {
  const SharedText level("Level 1");
  const SharedText same(std::string("Level 1"));  // made apart, equal by text
  EXPECT_EQ(level, same);
  EXPECT_EQ(level, "Level 1");
  EXPECT_EQ(level, std::string_view("Level 1"));
  EXPECT_NE(level, "Level 2");
  EXPECT_LT(level, SharedText("Level 2"));
  EXPECT_EQ(level.size(), 7u);
  EXPECT_EQ(std::string(level), "Level 1");
  EXPECT_STREQ(level.c_str(), "Level 1");

  const SharedText empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty, "");
  EXPECT_EQ(empty, SharedText(std::string()));
  EXPECT_STREQ(empty.c_str(), "");
}

TEST(SharedText, CopiesShareOneTextAndLastingTextIsTheSourceItself) {
  const SharedText made("TypeParamLen: Unconnected Height");
  const SharedText copy = made;  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_EQ(copy.data(), made.data());

  static const LastingText kName("LevelElevationFeet");
  const SharedText a = kName;
  const SharedText b = kName.shared();
  EXPECT_EQ(a.data(), b.data());
  EXPECT_EQ(a, "LevelElevationFeet");
}

// The count decides when the text goes: every copy must keep it alive and
// the last one must free it once (the sanitizers see a text read after it
// went, or freed twice).
TEST(SharedText, TheTextLivesAsLongAsItsLastCopy) {
  std::vector<SharedText> copies;
  {
    SharedText made(std::string("Family: Basic Wall"));
    for (int i = 0; i < 4; ++i) copies.push_back(made);
    SharedText assigned;
    assigned = made;
    const SharedText& same = assigned;
    assigned = same;  // a self-assignment keeps the text
    copies.push_back(std::move(assigned));
    EXPECT_TRUE(assigned.empty());  // NOLINT(bugprone-use-after-move): moved out
  }
  for (const SharedText& copy : copies) EXPECT_EQ(copy, "Family: Basic Wall");
  copies.erase(copies.begin(), copies.begin() + 4);
  EXPECT_EQ(copies.back().view(), "Family: Basic Wall");
  copies.back() = SharedText(std::string("Level 2"));
  EXPECT_EQ(copies.back(), "Level 2");

  static const LastingText kName("Category");
  SharedText lasting = kName;
  lasting = copies.back();
  EXPECT_EQ(lasting.data(), copies.back().data());
  copies.clear();
  EXPECT_EQ(lasting, "Level 2");
  EXPECT_EQ(SharedText(kName), "Category");
}

}  // namespace
}  // namespace quelmar
